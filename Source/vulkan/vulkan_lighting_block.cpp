/*
 * Turns a scene's Lighting into the fixed std140 block. The directional light is normalised and
 * multiplied by its intensity. Point lights are cut to the block's capacity, and unused slots are
 * zeroed. Offset keeps the block's place in the uniform ring and pushes it again only when the
 * frame or the slot buffer's generation changes, so one Set followed by many lit draws in a frame
 * costs a single push.
 */
#include "vulkan_lighting_block.h"

#include "lighting.h"
#include "vulkan_uniform_ring.h"

#include <algorithm>

namespace lorvane {

static_assert(VulkanLightingBlock::kMaxPointLights == Lighting::kMaxPointLights,
              "the block holds every point light that takes effect");

VulkanLightingBlock::VulkanLightingBlock() {
    Set(Lighting{});
}

void VulkanLightingBlock::Set(const Lighting& lighting) {
    mBlock.ambient = glm::vec4(lighting.ambient, 0.0f);
    const DirectionalLight& directional = lighting.directional;
    const float length = glm::length(directional.direction);
    // A zero direction lights nothing rather than dividing by zero in the shader.
    const bool directionalOn = directional.intensity > 0.0f && length > 0.0f;
    mBlock.directionalDirection =
        glm::vec4(directionalOn ? directional.direction / length : glm::vec3(0.0f), 0.0f);
    mBlock.directionalColor = glm::vec4(
        directionalOn ? directional.color * directional.intensity : glm::vec3(0.0f), 0.0f);
    // Lights past the capacity are dropped: with 10 lights, count is 8 and lights 8 and 9 never
    // reach the shader.
    const size_t count = std::min(lighting.points.size(), kMaxPointLights);
    for (size_t i = 0; i < kMaxPointLights; ++i) {
        // Slots past the count stay dark: the shaders run without branches.
        const PointLight point = i < count ? lighting.points[i] : PointLight{{}, {}, 0.0f, 0.0f};
        // A negative range is treated as no range; a range of 4 gives w = 1 / 16 = 0.0625.
        const float range = std::max(point.range, 0.0f);
        // A light of no range reaches nothing, where 1 / range^2 would light everything.
        const bool reaches = range > 0.0f;
        mBlock.pointPositions[i] = glm::vec4(point.position, range);
        mBlock.pointColors[i] = glm::vec4(reaches ? point.color * point.intensity : glm::vec3(0.0f),
                                          reaches ? 1.0f / (range * range) : 0.0f);
    }
    mBlock.counts = glm::ivec4(static_cast<int>(count), 0, 0, 0);
    // The next Offset must push the new values even within the same frame and generation.
    bPushed = false;
}

uint32_t VulkanLightingBlock::Offset(VulkanUniformRing& uniforms, size_t slot, uint64_t frame) {
    // An offset is only meaningful for the buffer it was pushed into, so a new generation of the
    // slot forces a push even in the same frame.
    if (!bPushed || mPushedFrame != frame || mPushedGeneration != uniforms.Generation(slot)) {
        mOffset = uniforms.Push(slot, &mBlock, sizeof(mBlock));
        mPushedFrame = frame;
        mPushedGeneration = uniforms.Generation(slot);
        bPushed = true;
    }
    return mOffset;
}

} // namespace lorvane
