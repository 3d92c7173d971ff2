#pragma once

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>

namespace lorvane {

struct Lighting;
class VulkanUniformRing;

// The scene's lights as the std140 block lit shaders read (Shaders/Lit3D), pushed into the
// frame's uniform ring once per frame on first use and shared by every lit draw of the frame.
class VulkanLightingBlock {
public:
    static constexpr size_t kMaxPointLights = 8;

    struct Std140 {
        glm::vec4 ambient{0.0f};
        // xyz: the direction light travels, normalised; w unused.
        glm::vec4 directionalDirection{0.0f, -1.0f, 0.0f, 0.0f};
        // rgb: colour times intensity (all zero: off).
        glm::vec4 directionalColor{0.0f};
        // xyz: position, w: range.
        glm::vec4 pointPositions[kMaxPointLights]{};
        // rgb: colour times intensity (zero for a light of no range and past the count),
        // w: 1 / range^2.
        glm::vec4 pointColors[kMaxPointLights]{};
        // x: how many point lights take effect.
        glm::ivec4 counts{0};
    };

    // The lights of a default Lighting until the scene hands its own.
    VulkanLightingBlock();

    // Packs the lights; the next Offset pushes them anew.
    void Set(const Lighting& lighting);
    // The block's offset in the slot's uniform buffer for the frame being recorded (`frame`
    // counts frames), pushing it when this frame or this buffer of the ring has not got it yet.
    uint32_t Offset(VulkanUniformRing& uniforms, size_t slot, uint64_t frame);
    const Std140& Block() const { return mBlock; }

private:
    Std140 mBlock;
    bool bPushed = false;
    uint64_t mPushedFrame = 0;
    uint64_t mPushedGeneration = 0;
    uint32_t mOffset = 0;
};

static_assert(sizeof(VulkanLightingBlock::Std140) == 320, "the lighting block is 20 vec4s");

} // namespace lorvane
