#pragma once

#include <glm/glm.hpp>

// The world's orientation: +X forward, +Y right, +Z up.
namespace lorvane::axes {

const glm::vec3 ZeroVector(0.0f, 0.0f, 0.0f);
const glm::vec3 OneVector(1.0f, 1.0f, 1.0f);
const glm::vec3 UpVector(0.0f, 0.0f, 1.0f);
const glm::vec3 DownVector(0.0f, 0.0f, -1.0f);
const glm::vec3 ForwardVector(1.0f, 0.0f, 0.0f);
const glm::vec3 BackwardVector(-1.0f, 0.0f, 0.0f);
const glm::vec3 RightVector(0.0f, 1.0f, 0.0f);
const glm::vec3 LeftVector(0.0f, -1.0f, 0.0f);

} // namespace lorvane::axes
