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

void StaticMesh::Initialize() {
    std::string texture = mTexture;
    mFileBaseColor = glm::vec4(1.0f);
    const bool useFile = mUseModelMaterials < 0 ? mMaterialName == "Lit3D" : mUseModelMaterials > 0;
    const std::shared_ptr<MeshDataGpu> mesh =
        useFile && mRenderContext.meshCache != nullptr
            ? mRenderContext.meshCache->GetMeshResources(mMeshName)
            : nullptr;
    if (mesh != nullptr && mesh->GetFileMaterial().present) {
        const MeshFileMaterial& fileMaterial = mesh->GetFileMaterial();
        mFileBaseColor = fileMaterial.baseColor;
        if (texture.empty()) {
            texture = fileMaterial.textureName;
        }
    }
    mRenderResources->SetTextures(texture.empty() ? std::vector<std::string>{}
                                                  : std::vector<std::string>{texture});
    Drawable3D::Initialize();
    bHasBaseColor = false;
    for (const MaterialParameterLayoutEntry& entry : mMaterialParameters.layout) {
        if (entry.name == "baseColor" && entry.type == MaterialParameterLayoutEntry::Type::Vec4) {
            bHasBaseColor = true;
            mBaseColorOffset = entry.offset;
            std::memcpy(&mMaterialBaseColor, mMaterialParameters.buffer.data() + entry.offset,
                        sizeof(mMaterialBaseColor));
        }
    }
}

void StaticMesh::Update(float deltaTime) {
    Drawable3D::Update(deltaTime);
}

void StaticMesh::Draw(const Camera& camera) {
    RequireInitialized();
    if (bHasBaseColor) {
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
    mTexture = textureName;
}

} // namespace lorvane
