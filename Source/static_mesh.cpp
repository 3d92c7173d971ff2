#include "static_mesh.h"

#include "camera.h"
#include "vertex_declarations.h"

#include <cstring>
#include <vector>

namespace lorvane {

StaticMesh::StaticMesh(RenderResourceContext context) : Drawable3D(context) {}

void StaticMesh::Initialize() {
    mRenderResources->SetTextures(mTexture.empty() ? std::vector<std::string>{}
                                                   : std::vector<std::string>{mTexture});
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
        const glm::vec4 color = mMaterialBaseColor * mBaseColor;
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
