#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace lorvane {

// Position, orientation and scale of a 3D object; the world matrix (T * R * S) is recomputed
// by every setter, so it is always current.
class SceneComponent {
public:
    SceneComponent() = default;
    virtual ~SceneComponent() = default;
    SceneComponent(const SceneComponent&) = delete;
    SceneComponent& operator=(const SceneComponent&) = delete;

    void SetPosition(const glm::vec3& position);
    // Also stores the quaternion's Euler angles about X, Y and Z, in radians.
    void SetRotation(const glm::quat& rotation);
    // Euler angles in degrees: x pitches about right, y yaws about up, z rolls about forward,
    // each with its sign negated; applied roll first, then pitch, then yaw, about the world axes.
    void SetRotation(const glm::vec3& rotation);
    void SetScale(const glm::vec3& scale);

    const glm::vec3& GetPosition() const { return mPosition; }
    const glm::quat& GetRotationQuat() const { return mRotation; }
    // The Euler triple of the last rotation set, in radians.
    const glm::vec3& GetRotation() const { return mEulerRotation; }
    const glm::vec3& GetScale() const { return mScale; }
    const glm::mat4& GetWorldMatrix() const { return mWorldMatrix; }

    // The world axes turned by the current rotation.
    glm::vec3 GetForward() const;
    glm::vec3 GetRight() const;
    glm::vec3 GetUp() const;

    void UpdateWorldMatrix();

private:
    glm::vec3 mPosition{0.0f};
    glm::quat mRotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 mEulerRotation{0.0f};
    glm::vec3 mScale{1.0f};
    glm::mat4 mWorldMatrix{1.0f};
};

} // namespace lorvane
