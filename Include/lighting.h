#pragma once

#include <glm/glm.hpp>

#include <vector>

namespace lorvane {

// Light travelling along `direction` (world space, need not be normalised) from far away.
struct DirectionalLight {
    glm::vec3 direction{0.0f, -1.0f, 0.0f};
    glm::vec3 color{1.0f};
    float intensity = 1.0f;
};

// Light from a point, fading smoothly to nothing at `range` world units.
struct PointLight {
    glm::vec3 position{0.0f};
    glm::vec3 color{1.0f};
    float intensity = 1.0f;
    float range = 10.0f;
};

// The lights of a scene, read by lit materials ("Lit3D") every frame. Colours are linear.
struct Lighting {
    static constexpr size_t kMaxPointLights = 8;

    glm::vec3 ambient{0.1f};
    // Intensity 0 switches it off.
    DirectionalLight directional;
    // The first kMaxPointLights take effect; more are ignored.
    std::vector<PointLight> points;
};

} // namespace lorvane
