/*
 * Vertex records and per-draw matrix blocks, each with a constructor taking its fields in layout
 * order. The static_asserts at the end pin every size, so a field that is added, moved or padded
 * fails to compile rather than being misread on the GPU.
 */
#pragma once

#include <glm/glm.hpp>

namespace lorvane {

// Vertex records are copied byte for byte into vertex buffers: no padding, layouts fixed.

struct Vertex2D {
    // Offsets 0, 8 and 24 (8 + 16 + 8 = 32 bytes).
    glm::vec2 position{};
    glm::vec4 color{};
    glm::vec2 textureCoordinates{};

    Vertex2D() = default;
    Vertex2D(const glm::vec2& position, const glm::vec4& color,
             const glm::vec2& textureCoordinates)
        : position(position), color(color), textureCoordinates(textureCoordinates) {}
};

struct VertexPositionColorTexture {
    // The position is 12 bytes here, so colour sits at 12 and coordinates at 28 (12 + 16 + 8 =
    // 36).
    glm::vec3 position{};
    glm::vec4 color{};
    glm::vec2 textureCoordinates{};

    VertexPositionColorTexture() = default;
    VertexPositionColorTexture(const glm::vec3& position, const glm::vec4& color,
                               const glm::vec2& textureCoordinates)
        : position(position), color(color), textureCoordinates(textureCoordinates) {}
};

struct VertexPositionColorTextureNormalTangent {
    // Normal at 36 and tangent at 48 extend the 36-byte layout above: 36 + 12 + 12 = 60.
    glm::vec3 position{};
    glm::vec4 color{};
    glm::vec2 textureCoordinates{};
    glm::vec3 normal{};
    glm::vec3 tangent{};

    VertexPositionColorTextureNormalTangent() = default;
    VertexPositionColorTextureNormalTangent(const glm::vec3& position, const glm::vec4& color,
                                            const glm::vec2& textureCoordinates,
                                            const glm::vec3& normal, const glm::vec3& tangent)
        : position(position), color(color), textureCoordinates(textureCoordinates),
          normal(normal), tangent(tangent) {}
};

// model, view, proj: 192 bytes, which is also the std140 layout of the uniform block.
struct Transformations3D {
    // Each matrix starts as identity, so one left unset leaves positions unchanged.
    glm::mat4 model{1.0f};
    glm::mat4 view{1.0f};
    glm::mat4 proj{1.0f};
};

struct Transformations2D {
    glm::mat4 model{1.0f};
    glm::mat4 view{1.0f};
    glm::mat4 proj{1.0f};
};

// These hold only while glm's vectors are tightly packed floats.
static_assert(sizeof(Vertex2D) == 32, "Vertex2D must be 32 bytes");
static_assert(sizeof(VertexPositionColorTexture) == 36, "VertexPositionColorTexture must be 36 bytes");
static_assert(sizeof(VertexPositionColorTextureNormalTangent) == 60,
              "VertexPositionColorTextureNormalTangent must be 60 bytes");
static_assert(sizeof(Transformations3D) == 192, "Transformations3D must be 192 bytes");
static_assert(sizeof(Transformations2D) == 192, "Transformations2D must be 192 bytes");

} // namespace lorvane
