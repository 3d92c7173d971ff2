#include "camera_2d.h"

#include "i_application.h"
#include "scene_component_2d.h"

#include <glm/gtc/matrix_transform.hpp>

namespace lorvane {

Camera2D::Camera2D(IApplication& app)
    : mApp(app), mSceneComponent(std::make_unique<SceneComponent2D>()) {}

Camera2D::~Camera2D() = default;

void Camera2D::Initialize() {
    Reset();
}

void Camera2D::Update(float /*deltaTime*/) {}

void Camera2D::Reset() {
    mSceneComponent->SetPosition(glm::vec2(0.0f));
    mSceneComponent->SetRotation(0.0f);
    mSceneComponent->SetScale(glm::vec2(1.0f));
    const ScreenSettings screen = mApp.GetScreenSettings();
    SetViewportSize(static_cast<float>(screen.width), static_cast<float>(screen.height));
}

void Camera2D::SetViewportSize(float width, float height) {
    mViewportSize = {width, height};
}

glm::mat4 Camera2D::GetProjectionMatrix() const {
    const float halfWidth = 0.5f * mViewportSize.x;
    const float halfHeight = 0.5f * mViewportSize.y;
    return glm::orthoRH_NO(-halfWidth, halfWidth, -halfHeight, halfHeight, -1.0f, 1.0f);
}

void Camera2D::SetPosition(const glm::vec2& position) {
    mSceneComponent->SetPosition(position);
}

void Camera2D::SetRotation(float angleDegrees) {
    mSceneComponent->SetRotation(angleDegrees);
}

void Camera2D::SetZoom(float zoom) {
    mSceneComponent->SetScale(glm::vec2(zoom, zoom));
}

glm::vec2 Camera2D::GetPosition() const {
    return mSceneComponent->GetPosition();
}

float Camera2D::GetRotation() const {
    return mSceneComponent->GetRotation();
}

float Camera2D::GetZoom() const {
    return mSceneComponent->GetScale().x;
}

const glm::mat4& Camera2D::GetWorldView() const {
    return mSceneComponent->GetModelMatrix();
}

} // namespace lorvane
