/*
 * Checks that VulkanLightingBlock packs a Lighting into its Std140 block as the shaders read it.
 * The ambient colour is copied, the sun direction is normalised and the sun colour is multiplied
 * by its intensity. Each point light fills one slot, with its range in the position's w and
 * 1/range² in the colour's w, and counts.x holds the number of slots filled. The tests also check
 * the defaults a new block holds, and that lights which are switched off, have no reach, or go
 * past the cap end up as zero colour or are left out, including slots left over from an earlier,
 * longer Set.
 */
#include "vulkan_lighting_block.h"

#include "lighting.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace lorvane {
namespace {

// Compares all four components within 1e-6, so derived values such as 1/49 need not match bit for
// bit; a failure names the component that differs.
void ExpectVec(const glm::vec4& actual, const glm::vec4& expected) {
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-6f) << "component " << i;
    }
}

TEST(VulkanLightingBlockTest, PacksLightsAsTheShadersReadThem) {
    Lighting lighting;
    lighting.ambient = glm::vec3(0.2f, 0.3f, 0.4f);
    lighting.directional.direction = glm::vec3(0.0f, 0.0f, -4.0f);
    lighting.directional.color = glm::vec3(1.0f, 0.5f, 0.25f);
    lighting.directional.intensity = 2.0f;
    PointLight point;
    point.position = glm::vec3(1.0f, 2.0f, 3.0f);
    point.color = glm::vec3(0.5f, 1.0f, 0.0f);
    point.intensity = 4.0f;
    point.range = 7.0f;
    lighting.points.push_back(point);

    VulkanLightingBlock block;
    block.Set(lighting);
    const VulkanLightingBlock::Std140& packed = block.Block();
    ExpectVec(packed.ambient, {0.2f, 0.3f, 0.4f, 0.0f});
    // Normalised, so the shader need not.
    ExpectVec(packed.directionalDirection, {0.0f, 0.0f, -1.0f, 0.0f});
    // The colour times the intensity: (1, 0.5, 0.25) × 2 gives (2, 1, 0.5), and w is left at zero.
    ExpectVec(packed.directionalColor, {2.0f, 1.0f, 0.5f, 0.0f});
    // The position goes in xyz, and the range of 7 goes in w.
    ExpectVec(packed.pointPositions[0], {1.0f, 2.0f, 3.0f, 7.0f});
    // (0.5, 1, 0) × intensity 4 gives (2, 4, 0), and w holds 1 / range² = 1 / 7² = 1/49.
    ExpectVec(packed.pointColors[0], {2.0f, 4.0f, 0.0f, 1.0f / 49.0f});
    EXPECT_EQ(packed.counts.x, 1);
}

TEST(VulkanLightingBlockTest, LightsThatReachNothingAddNothing) {
    // The shaders shade every slot without branches, so a slot that must not light anything
    // has to carry zero colour: a light of no range, and slots left over from more lights.
    Lighting lighting;
    lighting.points.resize(3);
    lighting.points[1].range = 0.0f;
    lighting.points[2].range = -2.0f;
    VulkanLightingBlock block;
    block.Set(lighting);
    // Calling Set again with one light checks that slots 1 and 2, which the three-light Set
    // filled, are cleared and not kept.
    lighting.points.resize(1);
    block.Set(lighting);
    const VulkanLightingBlock::Std140& packed = block.Block();
    // A default PointLight packs as colour (1, 1, 1) with w = 1/100, which fits a range of 10
    // under the 1/range² rule above.
    ExpectVec(packed.pointColors[0], {1.0f, 1.0f, 1.0f, 1.0f / 100.0f});
    for (size_t i = 1; i < VulkanLightingBlock::kMaxPointLights; ++i) {
        SCOPED_TRACE(i);
        ExpectVec(packed.pointColors[i], glm::vec4(0.0f));
    }
    // Here the lights with range 0 and range -2 still take slots 1 and 2, yet their colour must
    // still pack as zero.
    lighting.points.resize(3);
    lighting.points[1].range = 0.0f;
    lighting.points[2].range = -2.0f;
    block.Set(lighting);
    for (size_t i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        ExpectVec(block.Block().pointColors[i], glm::vec4(0.0f));
    }
}

TEST(VulkanLightingBlockTest, StartsWithTheDefaultLights) {
    // Lit draws before any scene handed its lights see a default Lighting, not darkness.
    const VulkanLightingBlock block;
    const VulkanLightingBlock::Std140& packed = block.Block();
    // A block that was never Set holds ambient 0.1, a sun pointing straight down in white, and no
    // point lights.
    ExpectVec(packed.ambient, {0.1f, 0.1f, 0.1f, 0.0f});
    ExpectVec(packed.directionalDirection, {0.0f, -1.0f, 0.0f, 0.0f});
    ExpectVec(packed.directionalColor, {1.0f, 1.0f, 1.0f, 0.0f});
    EXPECT_EQ(packed.counts.x, 0);
}

// Each row gives the sun's intensity and direction and a number of point lights, then the expected
// sun state and the point count the block keeps.
TEST(VulkanLightingBlockTest, SwitchedOffAndSurplusLightsAreLeftOut) {
    struct Case {
        const char* name;
        float intensity;
        glm::vec3 direction;
        size_t points;
        bool directionalOn;
        int pointsTaken;
    };
    const Case cases[] = {
        {"intensity 0 switches the sun off", 0.0f, {0, -1, 0}, 0, false, 0},
        {"a zero direction lights nothing", 1.0f, {0, 0, 0}, 3, false, 3},
        {"eight point lights take effect", 1.0f, {0, -1, 0}, 8, true, 8},
        {"the ninth and later are ignored", 1.0f, {0, -1, 0}, 12, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lighting lighting;
        lighting.directional.intensity = c.intensity;
        lighting.directional.direction = c.direction;
        lighting.points.resize(c.points);
        VulkanLightingBlock block;
        block.Set(lighting);
        // The sun counts as on when any packed colour component is nonzero, since zero colour is
        // how a light is switched off in the block.
        const bool on = block.Block().directionalColor != glm::vec4(0.0f);
        EXPECT_EQ(on, c.directionalOn);
        // The last row shows the count stopping at eight even when twelve lights are given.
        EXPECT_EQ(block.Block().counts.x, c.pointsTaken);
    }
}

} // namespace
} // namespace lorvane
