/*
 * Gives a drawable a 3D transform held in the owned SceneComponent: position, rotation as a
 * three-component vector and scale are forwarded to it. The getters return references into that
 * component, which stay valid as long as the drawable does.
 */
#include "drawable_3d.h"

namespace lorvane {

Drawable3D::Drawable3D(RenderResourceContext context) : DrawableComponent(context) {}

void Drawable3D::Initialize() { DrawableComponent::Initialize(); }

// The frame time is unused; each update only has the transform rebuild its world matrix.
void Drawable3D::Update(float /*deltaTime*/) { mSceneComponent.UpdateWorldMatrix(); }

void Drawable3D::SetPosition(const glm::vec3& position) { mSceneComponent.SetPosition(position); }

void Drawable3D::SetRotation(const glm::vec3& rotation) { mSceneComponent.SetRotation(rotation); }

void Drawable3D::SetScale(const glm::vec3& scale) { mSceneComponent.SetScale(scale); }

const glm::vec3& Drawable3D::GetPosition() const { return mSceneComponent.GetPosition(); }

const glm::vec3& Drawable3D::GetRotation() const { return mSceneComponent.GetRotation(); }

const glm::vec3& Drawable3D::GetScale() const { return mSceneComponent.GetScale(); }

SceneComponent& Drawable3D::GetTransform() { return mSceneComponent; }

const SceneComponent& Drawable3D::GetTransform() const { return mSceneComponent; }

} // namespace lorvane
