/*
 * Checks four pieces of texture and sampler setup against tables of cases: the mip level count for
 * an image size, the RGBA staging size kept in 64-bit VkDeviceSize, the VkSamplerCreateInfo built
 * from a SamplerState, and the anisotropy chosen for a device. Each case table runs under
 * SCOPED_TRACE, so a failure names its case. The tests call static functions only and need no
 * Vulkan device.
 */
#include "vulkan_texture_resources.h"

#include "vulkan_samplers.h"
#include "vulkan_selection.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace lorvane {
namespace {

// The cases expect one level per halving of the larger side down to one pixel. For example, 300 x
// 200 gives 9 levels (300, 150, 75, 37, 18, 9, 4, 2, 1), and 16384 x 3 gives 15.
TEST(VulkanTextureResourcesTest, MipChainReachesOnePixel) {
    struct Case {
        uint32_t width;
        uint32_t height;
        uint32_t levels;
    };
    const Case cases[] = {
        {1, 1, 1},        {2, 1, 2},     {256, 128, 9}, {300, 200, 9},
        {1024, 1024, 11}, {1023, 1, 10}, {1, 4096, 13}, {16384, 3, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(VulkanTextureResources::MipmapLevelCount(c.width, c.height), c.levels);
    }
}

// 300 * 200 * 4 bytes = 240000. 65536 * 16384 * 4 = 2^16 * 2^14 * 2^2 = 2^32, one past the 32-bit
// range.
TEST(VulkanTextureResourcesTest, StagingSizeDoesNotWrapAroundAt32Bits) {
    EXPECT_EQ(VulkanTextureResources::RgbaByteSize(300, 200), 240000u);
    // 2^32 bytes: 0 in 32-bit arithmetic.
    EXPECT_EQ(VulkanTextureResources::RgbaByteSize(65536, 16384), VkDeviceSize{1} << 32);
    EXPECT_EQ(VulkanTextureResources::RgbaByteSize(65535, 65535), VkDeviceSize{65535} * 65535 * 4);
}

TEST(VulkanSamplersTest, SamplerStateBecomesTrilinearRepeatingInfoWithAnisotropyOnlyAboveOne) {
    struct Case {
        const char* name;
        float anisotropy;
        VkBool32 expectedEnable;
        float expectedMaxAnisotropy;
    };
    // A maxAnisotropy of 0 turns anisotropy off and reports 1, the same as asking for 1.
    const Case cases[] = {
        {"sixteen", 16.0f, VK_TRUE, 16.0f},
        {"off", 1.0f, VK_FALSE, 1.0f},
        {"below one is off", 0.0f, VK_FALSE, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SamplerState state;
        state.maxAnisotropy = c.anisotropy;
        const VkSamplerCreateInfo info = VulkanSamplers::CreateInfo(state);
        EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        EXPECT_EQ(info.magFilter, VK_FILTER_LINEAR);
        EXPECT_EQ(info.minFilter, VK_FILTER_LINEAR);
        EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
        EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_REPEAT);
        EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_REPEAT);
        EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_REPEAT);
        EXPECT_EQ(info.anisotropyEnable, c.expectedEnable);
        EXPECT_EQ(info.maxAnisotropy, c.expectedMaxAnisotropy);
        EXPECT_EQ(info.compareEnable, VK_FALSE);
        EXPECT_EQ(info.minLod, 0.0f);
        // Every level of whatever view it samples: one sampler serves every mip count.
        EXPECT_EQ(info.maxLod, VK_LOD_CLAMP_NONE);
        EXPECT_EQ(info.unnormalizedCoordinates, VK_FALSE);
    }
}

TEST(VulkanSamplersTest, AnisotropyIsOffOnCpuDevicesUnlessAskedAndNeverAboveTheLimit) {
    struct Case {
        const char* name;
        uint32_t requested;
        bool supported;
        float limit;
        bool cpu;
        float expected;
    };
    // A request of 0 means the default. That is 1 on a CPU device and the device limit on a GPU.
    // Any request is capped at the limit, and a device without the feature always gets 1.
    const Case cases[] = {
        {"default on a CPU device", 0, true, 16.0f, true, 1.0f},
        {"default on a GPU", 0, true, 16.0f, false, 16.0f},
        {"asked for on a CPU device", 4, true, 16.0f, true, 4.0f},
        {"off on a GPU", 1, true, 16.0f, false, 1.0f},
        {"capped at the limit", 64, true, 16.0f, false, 16.0f},
        {"device without the feature", 8, false, 16.0f, false, 1.0f},
        {"limit of one", 0, true, 1.0f, false, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VulkanSelection::ChooseAnisotropy(c.requested, c.supported, c.limit, c.cpu),
                  c.expected);
    }
}

} // namespace
} // namespace lorvane
