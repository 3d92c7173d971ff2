#include "camera_2d.h"

#include "i_application.h"
#include "scene_component_2d.h"

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace lorvane {

Camera2D::Camera2D(IApplication& app)
    : mApp(&app), mSceneComponent(std::make_unique<SceneComponent2D>()) {}

Camera2D::Camera2D(glm::vec2 viewportSize)
    : mSceneComponent(std::make_unique<SceneComponent2D>()), mViewportSize(viewportSize) {}

Camera2D::~Camera2D() = default;

void Camera2D::Initialize() {
    Reset();
}

void Camera2D::Update(float /*deltaTime*/) {
    if (mApp == nullptr) {
        return;
    }
    const ScreenSettings screen = mApp->GetScreenSettings();
    const glm::vec2 size(static_cast<float>(screen.width), static_cast<float>(screen.height));
    if (size.x > 0.0f && size.y > 0.0f && size != mScreenSize) {
        mScreenSize = size;
        SetViewportSize(size.x, size.y);
    }
}

void Camera2D::Reset() {
    mSceneComponent->SetPosition(glm::vec2(0.0f));
    mSceneComponent->SetRotation(0.0f);
    mSceneComponent->SetScale(glm::vec2(1.0f));
    if (mApp == nullptr) {
        return;
    }
    const ScreenSettings screen = mApp->GetScreenSettings();
    mScreenSize = glm::vec2(static_cast<float>(screen.width), static_cast<float>(screen.height));
    SetViewportSize(mScreenSize.x, mScreenSize.y);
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

// The camera draws world point w at view point v = position + R(rotation) * zoom * w; the
// projection spreads the viewport over the whole window (+Y up), whatever their sizes. This undoes
// both in reverse.
glm::vec2 Camera2D::ScreenToWorld(glm::vec2 windowPixel) const {
    const glm::vec2 window =
        mScreenSize.x > 0.0f && mScreenSize.y > 0.0f ? mScreenSize : mViewportSize;
    // Scaled by the ratio, which is exactly 1 when the viewport is the window, not by a
    // division, so whole pixels give whole world units then.
    const glm::vec2 perPixel = mViewportSize / window;
    const glm::vec2 view(windowPixel.x * perPixel.x - 0.5f * mViewportSize.x,
                         0.5f * mViewportSize.y - windowPixel.y * perPixel.y);
    const glm::vec2 moved = view - mSceneComponent->GetPosition();
    const float angle = glm::radians(mSceneComponent->GetRotation());
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const glm::vec2 unrotated(c * moved.x + s * moved.y, -s * moved.x + c * moved.y);
    return unrotated / mSceneComponent->GetScale();
}

} // namespace lorvane
