/*
 * Keeps a 3D position, rotation and scale and rebuilds the world matrix after each setter.
 * Rotation is stored both as a quaternion and as Euler angles in radians. The direction getters
 * turn the axes from vector_definitions by the quaternion.
 */
#include "scene_component.h"

#include "vector_definitions.h"

#include <glm/gtc/matrix_transform.hpp>

namespace lorvane {

void SceneComponent::SetPosition(const glm::vec3& position) {
    mPosition = position;
    UpdateWorldMatrix();
}

void SceneComponent::SetRotation(const glm::quat& rotation) {
    mRotation = rotation;
    // Kept in radians, matching what the degree overload stores.
    mEulerRotation = glm::eulerAngles(rotation);
    UpdateWorldMatrix();
}

void SceneComponent::SetRotation(const glm::vec3& rotation) {
    mEulerRotation = glm::radians(rotation);
    // The angles are negated, and since the product is yaw * pitch * roll, a vector is rolled
    // first and yawed last.
    const glm::quat yaw = glm::angleAxis(-mEulerRotation.y, axes::UpVector);
    const glm::quat pitch = glm::angleAxis(-mEulerRotation.x, axes::RightVector);
    const glm::quat roll = glm::angleAxis(-mEulerRotation.z, axes::ForwardVector);
    mRotation = yaw * pitch * roll;
    UpdateWorldMatrix();
}

void SceneComponent::SetScale(const glm::vec3& scale) {
    mScale = scale;
    UpdateWorldMatrix();
}

glm::vec3 SceneComponent::GetForward() const {
    return mRotation * axes::ForwardVector;
}

glm::vec3 SceneComponent::GetRight() const {
    return mRotation * axes::RightVector;
}

glm::vec3 SceneComponent::GetUp() const {
    return mRotation * axes::UpVector;
}

void SceneComponent::UpdateWorldMatrix() {
    const glm::mat4 scale = glm::scale(glm::mat4(1.0f), mScale);
    const glm::mat4 rotation = glm::mat4_cast(mRotation);
    const glm::mat4 translation = glm::translate(glm::mat4(1.0f), mPosition);
    // Applied to a point this scales, then rotates, then translates, so scaling runs along the
    // component's own axes.
    mWorldMatrix = translation * rotation * scale;
}

} // namespace lorvane
