#pragma once

#include <glm/glm.hpp>

namespace lorvane {

// Position, rotation about +Z and scale of a 2D object; the model matrix (T * R * S) is
// recomputed by every setter, so it is always current.
class SceneComponent2D {
public:
    SceneComponent2D();
    virtual ~SceneComponent2D() = default;
    SceneComponent2D(const SceneComponent2D&) = default;
    SceneComponent2D& operator=(const SceneComponent2D&) = default;

    void SetPosition(const glm::vec2& position);
    // Positive angles turn +X toward +Y.
    void SetRotation(float angleDegrees);
    void SetScale(const glm::vec2& scale);

    const glm::vec2& GetPosition() const { return mPosition; }
    // Degrees.
    float GetRotation() const { return mRotation; }
    const glm::vec2& GetScale() const { return mScale; }
    const glm::mat4& GetModelMatrix() const { return mModelMatrix; }

    void UpdateModelMatrix();

private:
    glm::vec2 mPosition{0.0f};
    float mRotation = 0.0f;
    glm::vec2 mScale{1.0f};
    glm::mat4 mModelMatrix{1.0f};
};

} // namespace lorvane
