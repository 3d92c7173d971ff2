#include "quad_2d.h"

#include "camera_2d.h"
#include "vertex_declarations.h"

namespace lorvane {

Quad2D::Quad2D(RenderResourceContext context) : Drawable2D(context) {}

void Quad2D::Initialize() { Drawable2D::Initialize(); }

void Quad2D::Update(float deltaTime) { Drawable2D::Update(deltaTime); }

void Quad2D::Draw(const Camera2D& camera) {
    RequireInitialized();
    Transformations2D transformations;
    transformations.model = mSceneComponent.GetModelMatrix();
    transformations.view = camera.GetWorldView();
    transformations.proj = camera.GetProjectionMatrix();
    mRenderResources->SubmitResources(transformations, mMaterialParameters);
}

} // namespace lorvane
