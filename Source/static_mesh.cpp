/*
 * StaticMesh draws a cached mesh whose material base colour can be tinted by the colour and
 * texture stored in the mesh file. Initialize picks the texture (the drawable's own if it named
 * one, otherwise the file's), records the mesh's change counter and finds a vec4 "baseColor" entry
 * in the material parameter layout, keeping its offset and starting value. Draw needs Initialize
 * first. Each frame it compares the change counter and calls FollowModel to pick up a reloaded
 * file material. It then writes the product of the material, file and drawable colours into the
 * parameter buffer before submitting the transforms.
 */
#include "static_mesh.h"

#include "camera.h"
#include "mesh_data_gpu.h"
#include "model_cache.h"
#include "vertex_declarations.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace lorvane {

StaticMesh::StaticMesh(RenderResourceContext context) : Drawable3D(context) {}

bool StaticMesh::UsesFileMaterial() const {
    // A negative mUseModelMaterials lets the material decide, and only "Lit3D" takes the file
    // material; otherwise positive opts in and zero opts out.
    return mUseModelMaterials < 0 ? mMaterialName == "Lit3D" : mUseModelMaterials > 0;
}

void StaticMesh::Initialize() {
    std::string texture = mTexture;
    // Remembers that the drawable named its own texture, so FollowModel never replaces it with the
    // file's.
    bOwnTexture = !mTexture.empty();
    mFileTexture.clear();
    mFileBaseColor = glm::vec4(1.0f);
    // The mesh is fetched only when the file material applies and a cache exists; a null result
    // keeps the white base colour and no file texture.
    const std::shared_ptr<MeshDataGpu> mesh =
        UsesFileMaterial() && mRenderContext.meshCache != nullptr
            ? mRenderContext.meshCache->GetMeshResources(mMeshName)
            : nullptr;
    if (mesh != nullptr && mesh->GetFileMaterial().present) {
        const MeshFileMaterial& fileMaterial = mesh->GetFileMaterial();
        mFileBaseColor = fileMaterial.baseColor;
        if (texture.empty()) {
            texture = fileMaterial.textureName;
            mFileTexture = texture;
        }
    }
    mRenderResources->SetTextures(texture.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{texture});
    Drawable3D::Initialize();
    // Records the mesh's change counter so Draw can tell when the model was reloaded.
    mMeshChanges = mMeshData->GetChanges();
    bHasBaseColor = false;
    // Only a Vec4 entry named baseColor counts, and if several match the last one wins; its value
    // at this moment becomes the fixed material factor Draw multiplies.
    for (const MaterialParameterLayoutEntry& entry : mMaterialParameters.layout) {
        if (entry.name == "baseColor" && entry.type == MaterialParameterLayoutEntry::Type::Vec4) {
            bHasBaseColor = true;
            mBaseColorOffset = entry.offset;
            std::memcpy(&mMaterialBaseColor, mMaterialParameters.buffer.data() + entry.offset,
                        sizeof(mMaterialBaseColor));
        }
    }
}

void StaticMesh::FollowModel() {
    // The counter is updated before any early return, so Draw does not call this again until the
    // mesh changes once more.
    mMeshChanges = mMeshData->GetChanges();
    if (!UsesFileMaterial()) {
        return;
    }
    const MeshFileMaterial& fileMaterial = mMeshData->GetFileMaterial();
    // Without a file material the factor falls back to white, which leaves the colour product
    // unchanged.
    mFileBaseColor = fileMaterial.present ? fileMaterial.baseColor : glm::vec4(1.0f);
    // A texture set on the drawable stays; so does one the file names under the same name, as
    // the cache replaced its pixels in place.
    const std::string texture = fileMaterial.present ? fileMaterial.textureName : std::string();
    if (bOwnTexture || texture == mFileTexture) {
        return;
    }
    mFileTexture = texture;
    mRenderResources->SetTextures(texture.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{texture});
    // Render resources are rebuilt only when the file's texture name actually changed.
    mRenderResources->Initialize(mMaterial, mMeshData, mRenderContext.textureCache);
}

void StaticMesh::Update(float deltaTime) {
    Drawable3D::Update(deltaTime);
}

void StaticMesh::Draw(const Camera& camera) {
    RequireInitialized();
    if (mMeshData->GetChanges() != mMeshChanges) {
        FollowModel();
    }
    if (bHasBaseColor) {
        // Componentwise product: material (1,1,1,1), file (0.5,0.5,0.5,1) and drawable (1,0,0,1)
        // give (0.5,0,0,1). mMaterialBaseColor keeps the original value, so rewriting this every
        // frame never compounds.
        const glm::vec4 color = mMaterialBaseColor * mFileBaseColor * mBaseColor;
        std::memcpy(mMaterialParameters.buffer.data() + mBaseColorOffset, &color, sizeof(color));
    }
    // A fresh record every frame: the backend flips proj's Y in it, never in the camera.
    Transformations3D transformations;
    transformations.model = mSceneComponent.GetWorldMatrix();
    transformations.view = camera.ViewMatrix();
    transformations.proj = camera.ProjectionMatrix();
    mRenderResources->SubmitResources(transformations, mMaterialParameters);
}

void StaticMesh::SetTexture(const std::string& textureName) {
    // Only stored; it takes effect at the next Initialize, which reads mTexture.
    mTexture = textureName;
}

} // namespace lorvane
