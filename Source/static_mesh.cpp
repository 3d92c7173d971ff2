#include "static_mesh.h"

#include "camera.h"
#include "vertex_declarations.h"

namespace lorvane {

StaticMesh::StaticMesh(RenderResourceContext context) : Drawable3D(context) {}

void StaticMesh::Initialize() { Drawable3D::Initialize(); }

void StaticMesh::Update(float deltaTime) { Drawable3D::Update(deltaTime); }

void StaticMesh::Draw(const Camera& camera) {
    RequireInitialized();
    // A fresh record every frame: the backend flips proj's Y in it, never in the camera.
    Transformations3D transformations;
    transformations.model = mSceneComponent.GetWorldMatrix();
    transformations.view = camera.ViewMatrix();
    transformations.proj = camera.ProjectionMatrix();
    mRenderResources->SubmitResources(transformations, mMaterialParameters);
}

} // namespace lorvane
