/*
 * Camera is a right-handed perspective camera whose position and rotation live in a SceneComponent
 * it owns. The view matrix looks from that position along the component's forward vector with its
 * up vector; the projection uses the field of view, near and far planes and an aspect ratio taken
 * from the application's screen size. Initialize builds the projection, resets the pose and builds
 * the view; Update rebuilds both every frame, so window resizes and pose changes show in the next
 * frame.
 */
#include "camera.h"

#include "i_application.h"
#include "scene_component.h"

#include <glm/gtc/matrix_transform.hpp>

namespace lorvane {

Camera::Camera(IApplication& app) : mApp(app), mSceneComponent(std::make_unique<SceneComponent>()) {
    // Read here too, so a camera has the screen's aspect ratio before Initialize.
    UpdateAspectRatio();
}

Camera::~Camera() = default;

void Camera::Initialize() {
    // Projection first, then Reset places the camera at (-10, 0, 0) with no rotation, then the
    // view is built from that pose.
    UpdateProjectionMatrix();
    Reset();
    UpdateViewMatrix();
}

void Camera::Update(float /*deltaTime*/) {
    UpdateViewMatrix();
    UpdateProjectionMatrix();
}

void Camera::Reset() {
    SetPosition(glm::vec3(-10.0f, 0.0f, 0.0f));
    SetRotation(glm::vec3(0.0f, 0.0f, 0.0f));
}

void Camera::SetPosition(const glm::vec3& position) {
    mSceneComponent->SetPosition(position);
}

void Camera::SetRotation(const glm::quat& rotation) {
    mSceneComponent->SetRotation(rotation);
}

void Camera::SetRotation(const glm::vec3& rotation) {
    mSceneComponent->SetRotation(rotation);
}

glm::vec3 Camera::GetPosition() const {
    return mSceneComponent->GetPosition();
}

glm::quat Camera::GetRotationQuat() const {
    return mSceneComponent->GetRotationQuat();
}

glm::vec3 Camera::GetRotation() const {
    return mSceneComponent->GetRotation();
}

glm::vec3 Camera::GetForward() const {
    return mSceneComponent->GetForward();
}

glm::vec3 Camera::GetUp() const {
    return mSceneComponent->GetUp();
}

glm::vec3 Camera::GetRight() const {
    return mSceneComponent->GetRight();
}

glm::mat4 Camera::ViewProjectionMatrix() const {
    // Projection times view: a point goes through the view first.
    return mProjectionMatrix * mViewMatrix;
}

void Camera::UpdateProjectionMatrix() {
    UpdateAspectRatio();
    // Clip depth runs from -1 to 1, and mFieldOfView is in degrees.
    mProjectionMatrix = glm::perspectiveRH_NO(glm::radians(mFieldOfView), mAspectRatio,
                                              mNearPlaneDistance, mFarPlaneDistance);
}

void Camera::UpdateViewMatrix() {
    const glm::vec3 eye = mSceneComponent->GetPosition();
    mViewMatrix = glm::lookAtRH(eye, eye + GetForward(), GetUp());
}

void Camera::UpdateAspectRatio() {
    const ScreenSettings screen = mApp.GetScreenSettings();
    // A zero width or height keeps the previous ratio instead of dividing by zero; an 800 by 600
    // screen gives 1.333.
    if (screen.width == 0 || screen.height == 0) {
        return;
    }
    mAspectRatio = static_cast<float>(screen.width) / static_cast<float>(screen.height);
}

} // namespace lorvane
