/*
 * Gives a drawable a 2D transform: position, one rotation angle and a 2D scale are kept in the
 * owned SceneComponent2D, and each setter and getter forwards to it. Update ignores the frame time
 * and only has that component refresh its model matrix.
 */
#include "drawable_2d.h"

namespace lorvane {

Drawable2D::Drawable2D(RenderResourceContext context) : DrawableComponent(context) {}

void Drawable2D::Initialize() { DrawableComponent::Initialize(); }

void Drawable2D::Update(float /*deltaTime*/) { mSceneComponent.UpdateModelMatrix(); }

void Drawable2D::SetPosition(const glm::vec2& position) { mSceneComponent.SetPosition(position); }

void Drawable2D::SetRotation(float rotation) { mSceneComponent.SetRotation(rotation); }

void Drawable2D::SetScale(const glm::vec2& scale) { mSceneComponent.SetScale(scale); }

const glm::vec2& Drawable2D::GetPosition() const { return mSceneComponent.GetPosition(); }

float Drawable2D::GetRotation() const { return mSceneComponent.GetRotation(); }

const glm::vec2& Drawable2D::GetScale() const { return mSceneComponent.GetScale(); }

SceneComponent2D& Drawable2D::GetTransform() { return mSceneComponent; }

const SceneComponent2D& Drawable2D::GetTransform() const { return mSceneComponent; }

} // namespace lorvane
