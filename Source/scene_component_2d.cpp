/*
 * Holds a 2D position, a rotation in degrees about Z and a scale. Every setter rebuilds the model
 * matrix, and so does the constructor, so the matrix is valid before any setter runs.
 */
#include "scene_component_2d.h"

#include <glm/gtc/matrix_transform.hpp>

namespace lorvane {

SceneComponent2D::SceneComponent2D() {
    UpdateModelMatrix();
}

void SceneComponent2D::SetPosition(const glm::vec2& position) {
    mPosition = position;
    UpdateModelMatrix();
}

void SceneComponent2D::SetRotation(float angleDegrees) {
    mRotation = angleDegrees;
    UpdateModelMatrix();
}

void SceneComponent2D::SetScale(const glm::vec2& scale) {
    mScale = scale;
    UpdateModelMatrix();
}

void SceneComponent2D::UpdateModelMatrix() {
    const glm::mat4 scale = glm::scale(glm::mat4(1.0f), glm::vec3(mScale, 1.0f));
    const glm::mat4 rotation =
        glm::rotate(glm::mat4(1.0f), glm::radians(mRotation), glm::vec3(0.0f, 0.0f, 1.0f));
    const glm::mat4 translation = glm::translate(glm::mat4(1.0f), glm::vec3(mPosition, 0.0f));
    // A corner is scaled, rotated about the origin, then moved, so the object turns around its own
    // position rather than the world origin.
    mModelMatrix = translation * rotation * scale;
}

} // namespace lorvane
