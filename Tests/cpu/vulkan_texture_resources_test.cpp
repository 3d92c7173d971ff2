#include "vulkan_texture_resources.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace lorvane {
namespace {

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

TEST(VulkanTextureResourcesTest, StagingSizeDoesNotWrapAroundAt32Bits) {
    EXPECT_EQ(VulkanTextureResources::RgbaByteSize(300, 200), 240000u);
    // 2^32 bytes: 0 in 32-bit arithmetic.
    EXPECT_EQ(VulkanTextureResources::RgbaByteSize(65536, 16384), VkDeviceSize{1} << 32);
    EXPECT_EQ(VulkanTextureResources::RgbaByteSize(65535, 65535), VkDeviceSize{65535} * 65535 * 4);
}

TEST(VulkanTextureResourcesTest, SamplerIsTrilinearRepeatingWithAnisotropyWhereOffered) {
    VkPhysicalDeviceProperties properties{};
    properties.limits.maxSamplerAnisotropy = 16.0f;
    struct Case {
        const char* name;
        VkBool32 anisotropy;
        uint32_t levels;
        VkBool32 expectedEnable;
        float expectedMaxAnisotropy;
    };
    const Case cases[] = {
        {"offered", VK_TRUE, 9, VK_TRUE, 16.0f},
        {"not offered", VK_FALSE, 1, VK_FALSE, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VkPhysicalDeviceFeatures features{};
        features.samplerAnisotropy = c.anisotropy;
        const VkSamplerCreateInfo info =
            VulkanTextureResources::SamplerCreateInfo(features, properties, c.levels);
        EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
        EXPECT_EQ(info.flags, 0u);
        EXPECT_EQ(info.magFilter, VK_FILTER_LINEAR);
        EXPECT_EQ(info.minFilter, VK_FILTER_LINEAR);
        EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
        EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_REPEAT);
        EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_REPEAT);
        EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_REPEAT);
        EXPECT_EQ(info.mipLodBias, 0.0f);
        EXPECT_EQ(info.anisotropyEnable, c.expectedEnable);
        EXPECT_EQ(info.maxAnisotropy, c.expectedMaxAnisotropy);
        EXPECT_EQ(info.compareEnable, VK_FALSE);
        EXPECT_EQ(info.compareOp, VK_COMPARE_OP_ALWAYS);
        EXPECT_EQ(info.minLod, 0.0f);
        // One more than the last level index.
        EXPECT_EQ(info.maxLod, static_cast<float>(c.levels));
        EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_INT_OPAQUE_BLACK);
        EXPECT_EQ(info.unnormalizedCoordinates, VK_FALSE);
    }
}

} // namespace
} // namespace lorvane
