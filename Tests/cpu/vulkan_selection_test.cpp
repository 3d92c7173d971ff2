/*
 * Checks VulkanSelection, a set of functions that each make one start-up choice for Vulkan from
 * plain structs: swap-chain format, mode, image count and size; sample count; queue families;
 * extensions and layers; memory type; depth format; and the layout transitions and mip chain used
 * for images. Device queries are passed in as already-filled structs or as callbacks, so every
 * case builds its inputs by hand and needs no GPU. Where no choice fits, the functions throw
 * runtime_error or invalid_argument with fixed messages, and the tests match those messages
 * exactly.
 */
#include "vulkan_selection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane {
namespace {

// Sets only the minimum and maximum image counts; every other field stays zero.
VkSurfaceCapabilitiesKHR Capabilities(uint32_t minCount, uint32_t maxCount) {
    VkSurfaceCapabilitiesKHR capabilities{};
    capabilities.minImageCount = minCount;
    capabilities.maxImageCount = maxCount;
    return capabilities;
}

// Each family offers one queue; only the flags vary from case to case.
VkQueueFamilyProperties Family(VkQueueFlags flags) {
    VkQueueFamilyProperties family{};
    family.queueFlags = flags;
    family.queueCount = 1;
    return family;
}

// The only pair preferred is B8G8R8A8_SRGB with SRGB_NONLINEAR. Anything else falls back to the
// first format listed, even when the same sRGB format appears in another colour space.
TEST(VulkanSelectionTest, SurfaceFormatPrefersSrgbBgraWithSrgbColourSpace) {
    const VkSurfaceFormatKHR unorm{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR srgb{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR srgbOtherSpace{VK_FORMAT_B8G8R8A8_SRGB,
                                            VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT};
    const VkSurfaceFormatKHR rgba{VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    struct Case {
        const char* name;
        std::vector<VkSurfaceFormatKHR> formats;
        VkFormat expected;
    };
    const Case cases[] = {
        {"sRGB second", {unorm, srgb}, VK_FORMAT_B8G8R8A8_SRGB},
        {"no sRGB pair: first", {rgba, unorm}, VK_FORMAT_R8G8B8A8_UNORM},
        {"sRGB format in another space: first", {unorm, srgbOtherSpace}, VK_FORMAT_B8G8R8A8_UNORM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VulkanSelection::ChooseSwapSurfaceFormat(c.formats).format, c.expected);
    }
}

// Mailbox is chosen wherever it appears in the list. Otherwise FIFO is chosen, even when immediate
// or FIFO relaxed are listed first.
TEST(VulkanSelectionTest, PresentModeIsMailboxWhenListedElseFifo) {
    struct Case {
        const char* name;
        std::vector<VkPresentModeKHR> modes;
        VkPresentModeKHR expected;
    };
    const Case cases[] = {
        {"FIFO and immediate",
         {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR},
         VK_PRESENT_MODE_FIFO_KHR},
        {"with mailbox",
         {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR},
         VK_PRESENT_MODE_MAILBOX_KHR},
        {"FIFO relaxed is never chosen",
         {VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_FIFO_KHR},
         VK_PRESENT_MODE_FIFO_KHR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VulkanSelection::ChooseSwapPresentMode(c.modes), c.expected);
    }
}

// One more than the minimum, clamped to a nonzero maximum: (2, 0) gives 3, (3, 3) gives 4 clamped
// to 3, and (2, 8) gives 3.
TEST(VulkanSelectionTest, ImageCountIsOneAboveTheMinimumWithinTheMaximum) {
    EXPECT_EQ(VulkanSelection::ChooseImageCount(Capabilities(2, 0)), 3u); // 0: no maximum
    EXPECT_EQ(VulkanSelection::ChooseImageCount(Capabilities(3, 3)), 3u);
    EXPECT_EQ(VulkanSelection::ChooseImageCount(Capabilities(2, 8)), 3u);
}

TEST(VulkanSelectionTest, ExtentIsTheCurrentOneOrTheClampedFramebuffer) {
    VkSurfaceCapabilitiesKHR capabilities{};
    capabilities.minImageExtent = {64, 32};
    capabilities.maxImageExtent = {4096, 4096};

    // A currentExtent that is set is used as it is, even when the framebuffer asked for is larger.
    capabilities.currentExtent = {800, 600};
    VkExtent2D extent = VulkanSelection::ChooseSwapExtent(capabilities, 5000, 5000);
    EXPECT_EQ(extent.width, 800u);
    EXPECT_EQ(extent.height, 600u);

    // A currentExtent of UINT32_MAX makes the framebuffer size count instead, clamped on each
    // axis: 5000 × 20 gives 4096, the maximum, by 32, the minimum.
    capabilities.currentExtent = {UINT32_MAX, UINT32_MAX};
    struct Case {
        int width, height;
        uint32_t expectedWidth, expectedHeight;
    };
    const Case cases[] = {
        {5000, 5000, 4096, 4096}, {10, 10, 64, 32}, {640, 480, 640, 480}, {5000, 20, 4096, 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        extent = VulkanSelection::ChooseSwapExtent(capabilities, c.width, c.height);
        EXPECT_EQ(extent.width, c.expectedWidth);
        EXPECT_EQ(extent.height, c.expectedHeight);
    }
}

// The highest sample bit in both the colour mask and the depth mask. In the first row 0x4F & 0x0F
// = 0x0F, so 8 wins even though colour also offers 64. In the last row 0x7f includes 0x40, so 64
// is chosen.
TEST(VulkanSelectionTest, SampleCountIsTheHighestSharedByColourAndDepth) {
    struct Case {
        const char* name;
        VkSampleCountFlags color, depth;
        VkSampleCountFlagBits expected;
    };
    const Case cases[] = {
        {"1-8 and 64 against 1-8", 0x1 | 0x2 | 0x4 | 0x8 | 0x40, 0x1 | 0x2 | 0x4 | 0x8,
         VK_SAMPLE_COUNT_8_BIT},
        {"one sample only", 0x1, 0x1, VK_SAMPLE_COUNT_1_BIT},
        {"1 and 4", 0x1 | 0x4, 0x1 | 0x4, VK_SAMPLE_COUNT_4_BIT},
        {"no cap at 64", 0x7f, 0x7f, VK_SAMPLE_COUNT_64_BIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VkPhysicalDeviceLimits limits{};
        limits.framebufferColorSampleCounts = c.color;
        limits.framebufferDepthSampleCounts = c.depth;
        EXPECT_EQ(VulkanSelection::MaxUsableSampleCount(limits), c.expected);
    }
}

// Families are scanned in order, and the scan stops once both a graphics family and a present
// family are known. In the first row the graphics index ends up as 1, not 0, because family 1
// supplies both. UniqueQueueFamilies lists each index once, in ascending order, whichever role it
// fills.
TEST(VulkanSelectionTest, QueueFamiliesStopAtTheFirstFamilyCompletingBoth) {
    struct Case {
        const char* name;
        std::vector<VkQueueFamilyProperties> families;
        std::vector<bool> presents;
        // nullopt means that role was never found.
        std::optional<uint32_t> graphics, present;
        std::vector<uint32_t> unique;
    };
    const Case cases[] = {
        {"graphics-only 0, both 1",
         {Family(VK_QUEUE_GRAPHICS_BIT), Family(VK_QUEUE_GRAPHICS_BIT)},
         {false, true},
         1u,
         1u,
         {1}},
        {"one family does both",
         {Family(VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT), Family(VK_QUEUE_GRAPHICS_BIT)},
         {true, true},
         0u,
         0u,
         {0}},
        {"graphics 0, present-only 1",
         {Family(VK_QUEUE_GRAPHICS_BIT), Family(VK_QUEUE_TRANSFER_BIT)},
         {false, true},
         0u,
         1u,
         {0, 1}},
        {"present 0, graphics 1",
         {Family(VK_QUEUE_TRANSFER_BIT), Family(VK_QUEUE_GRAPHICS_BIT)},
         {true, false},
         1u,
         0u,
         {0, 1}},
        {"no present", {Family(VK_QUEUE_GRAPHICS_BIT)}, {false}, 0u, std::nullopt, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QueueFamilyIndices indices = VulkanSelection::FindQueueFamilies(
            c.families, [&](uint32_t index) { return bool(c.presents[index]); });
        EXPECT_EQ(indices.graphicsFamily, c.graphics);
        EXPECT_EQ(indices.presentFamily, c.present);
        // IsComplete requires both indices to be set.
        EXPECT_EQ(indices.IsComplete(), c.graphics.has_value() && c.present.has_value());
        EXPECT_EQ(VulkanSelection::UniqueQueueFamilies(indices), c.unique);
    }
}

TEST(VulkanSelectionTest, DeviceRequirementsNeedTheExtensionAFormatAndAPresentMode) {
    VkExtensionProperties swapchain{};
    std::strcpy(swapchain.extensionName, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    VkExtensionProperties other{};
    std::strcpy(other.extensionName, "VK_KHR_maintenance1");
    const std::vector<const char*> required{VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    // The swap-chain extension only has to appear somewhere in the list of what is available;
    // other entries do not matter.
    EXPECT_TRUE(VulkanSelection::AllExtensionsAvailable(required, {other, swapchain}));
    EXPECT_FALSE(VulkanSelection::AllExtensionsAvailable(required, {other}));

    SwapChainSupportDetails details;
    details.formats = {{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}};
    // A swap chain counts as adequate only with at least one format and at least one present mode,
    // whichever of the two is missing.
    EXPECT_FALSE(VulkanSelection::IsSwapChainAdequate(details)); // no present mode
    details.presentModes = {VK_PRESENT_MODE_FIFO_KHR};
    EXPECT_TRUE(VulkanSelection::IsSwapChainAdequate(details));
    details.formats.clear();
    EXPECT_FALSE(VulkanSelection::IsSwapChainAdequate(details));
}

// Every requested layer must be listed as available, so an empty list fails any request.
TEST(VulkanSelectionTest, LayersMustAllBeAvailable) {
    VkLayerProperties validation{};
    std::strcpy(validation.layerName, "VK_LAYER_KHRONOS_validation");
    VkLayerProperties overlay{};
    std::strcpy(overlay.layerName, "VK_LAYER_MESA_overlay");
    const std::vector<const char*> requested{"VK_LAYER_KHRONOS_validation"};
    EXPECT_TRUE(VulkanSelection::AllLayersAvailable(requested, {overlay, validation}));
    EXPECT_FALSE(VulkanSelection::AllLayersAvailable(requested, {overlay}));
    EXPECT_FALSE(VulkanSelection::AllLayersAvailable(requested, {}));
}

// With validation left at its default of on, the window's extensions keep their order and debug
// utils is added last. With no window extensions, debug utils is the only entry.
TEST(VulkanSelectionTest, InstanceExtensionsAreTheWindowsThenDebugUtils) {
    const char* window[] = {"VK_KHR_surface", "VK_KHR_xcb_surface"};
    const std::vector<const char*> extensions =
        VulkanSelection::RequiredInstanceExtensions(window, 2);
    ASSERT_EQ(extensions.size(), 3u);
    EXPECT_STREQ(extensions[0], "VK_KHR_surface");
    EXPECT_STREQ(extensions[1], "VK_KHR_xcb_surface");
    EXPECT_STREQ(extensions[2], "VK_EXT_debug_utils");
    EXPECT_EQ(VulkanSelection::RequiredInstanceExtensions(nullptr, 0).size(), 1u);
}

// With validation off nothing is added, so no window extensions gives an empty list.
TEST(VulkanSelectionTest, WithoutValidationNoDebugUtilsIsAskedFor) {
    const char* window[] = {"VK_KHR_surface", "VK_KHR_xcb_surface"};
    const std::vector<const char*> extensions =
        VulkanSelection::RequiredInstanceExtensions(window, 2, false);
    ASSERT_EQ(extensions.size(), 2u);
    EXPECT_STREQ(extensions[1], "VK_KHR_xcb_surface");
    EXPECT_TRUE(VulkanSelection::RequiredInstanceExtensions(nullptr, 0, false).empty());
}

// A request of 0 gives the device maximum. Otherwise the result is the largest supported count not
// above the request, so asking for 2 with only 1 and 4 supported gives 1. A request that is not a
// power of two, such as 3, also gives the maximum.
TEST(VulkanSelectionTest, RequestedSampleCountIsCappedAtWhatTheDeviceCanDo) {
    struct Case {
        VkSampleCountFlags supported;
        uint32_t requested;
        VkSampleCountFlagBits expected;
    };
    const VkSampleCountFlags lavapipeLike = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
    const VkSampleCountFlags upTo8 = VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_2_BIT |
                                     VK_SAMPLE_COUNT_4_BIT | VK_SAMPLE_COUNT_8_BIT;
    const Case cases[] = {
        {lavapipeLike, 0, VK_SAMPLE_COUNT_4_BIT}, // no request: the maximum, as before
        {lavapipeLike, 1, VK_SAMPLE_COUNT_1_BIT},
        {lavapipeLike, 2, VK_SAMPLE_COUNT_1_BIT}, // never more than asked for
        {lavapipeLike, 4, VK_SAMPLE_COUNT_4_BIT},
        {lavapipeLike, 16, VK_SAMPLE_COUNT_4_BIT}, // capped
        {upTo8, 2, VK_SAMPLE_COUNT_2_BIT},
        {upTo8, 8, VK_SAMPLE_COUNT_8_BIT},
        {upTo8, 16, VK_SAMPLE_COUNT_8_BIT},
        {upTo8, 3, VK_SAMPLE_COUNT_8_BIT}, // not a count: the maximum
        {upTo8, 64, VK_SAMPLE_COUNT_8_BIT},
        {VK_SAMPLE_COUNT_1_BIT, 4, VK_SAMPLE_COUNT_1_BIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.supported) + " asked " + std::to_string(c.requested));
        VkPhysicalDeviceLimits limits{};
        limits.framebufferColorSampleCounts = c.supported;
        limits.framebufferDepthSampleCounts = c.supported;
        EXPECT_EQ(VulkanSelection::ChooseSampleCount(limits, c.requested), c.expected);
    }
}

// Only exactly "0", "off" or "false" turn validation off, in either case as the rows show. Unset,
// empty, padded, repeated or any other text leaves it on.
TEST(VulkanSelectionTest, OnlyZeroOffOrFalseTurnValidationOff) {
    struct Case {
        const char* value; // null: unset
        bool expected;
    };
    const Case cases[] = {
        {nullptr, true}, {"0", false},     {"off", false}, {"false", false},
        {"OFF", false},  {"False", false}, {"1", true},    {"on", true},
        {"", true},      {"00", true},     {" 0", true},   {"no", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
        EXPECT_EQ(VulkanSelection::ValidationRequested(c.value), c.expected);
    }
}

// Finds the lowest index whose bit is set in the filter and whose flags include all the requested
// ones. Filter 0b110 rules out type 0, so HOST_VISIBLE gives 2; filter 0b111 allows type 0.
TEST(VulkanSelectionTest, MemoryTypeIsTheLowestAllowedWithAllProperties) {
    VkPhysicalDeviceMemoryProperties memory{};
    memory.memoryTypeCount = 3;
    memory.memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    memory.memoryTypes[1].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    memory.memoryTypes[2].propertyFlags =
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    EXPECT_EQ(VulkanSelection::FindMemoryType(memory, 0b110, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT),
              2u);
    EXPECT_EQ(VulkanSelection::FindMemoryType(memory, 0b111, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT),
              0u);
    EXPECT_EQ(VulkanSelection::FindMemoryType(memory, 0b110, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT),
              1u);

    struct Case {
        const char* name;
        uint32_t filter;
        VkMemoryPropertyFlags properties;
    };
    // In the last row bit 3 names type 3, but only three types exist, so the search fails even
    // though no properties are required.
    const Case failures[] = {
        {"empty filter", 0, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT},
        {"property missing from the allowed types", 0b010, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT},
        {"allowed type beyond the count", 0b1000, 0},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        try {
            VulkanSelection::FindMemoryType(memory, c.filter, c.properties);
            // Reached only if the call returned without throwing.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "failed to find suitable memory type!");
        }
    }
}

// Returns the first candidate, in list order, whose features for the requested tiling include all
// the required ones. Otherwise it throws.
TEST(VulkanSelectionTest, SupportedFormatIsTheFirstCandidateWithTheTilingFeatures) {
    const std::vector<VkFormat> depthCandidates{VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT,
                                                VK_FORMAT_D24_UNORM_S8_UINT};
    const VkFormatFeatureFlags depth = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    // Only D24S8 can be a depth attachment, and only with optimal tiling.
    auto onlyD24 = [&](VkFormat format) {
        VkFormatProperties properties{};
        if (format == VK_FORMAT_D24_UNORM_S8_UINT) {
            properties.optimalTilingFeatures = depth;
        }
        return properties;
    };
    // D32 and D32S8 come first but report no features, so the search goes on to D24S8.
    EXPECT_EQ(VulkanSelection::FindSupportedFormat(depthCandidates, VK_IMAGE_TILING_OPTIMAL, depth,
                                                   onlyD24),
              VK_FORMAT_D24_UNORM_S8_UINT);
    try {
        // The callback gives D24S8 its depth feature only for optimal tiling, so a linear search
        // finds nothing and throws.
        VulkanSelection::FindSupportedFormat(depthCandidates, VK_IMAGE_TILING_LINEAR, depth,
                                             onlyD24);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "failed to find supported format!");
    }
}

// True only for the combined depth-and-stencil formats; depth alone and colour formats have no
// stencil.
TEST(VulkanSelectionTest, StencilComponentOnlyInCombinedFormats) {
    EXPECT_FALSE(VulkanSelection::HasStencilComponent(VK_FORMAT_D32_SFLOAT));
    EXPECT_TRUE(VulkanSelection::HasStencilComponent(VK_FORMAT_D32_SFLOAT_S8_UINT));
    EXPECT_TRUE(VulkanSelection::HasStencilComponent(VK_FORMAT_D24_UNORM_S8_UINT));
    EXPECT_FALSE(VulkanSelection::HasStencilComponent(VK_FORMAT_R8G8B8A8_SRGB));
}

// Only these three old-to-new pairs are mapped to access masks and pipeline stages for a barrier.
// Any other pair throws invalid_argument.
TEST(VulkanSelectionTest, LayoutTransitionsOfTheThreeSupportedPairs) {
    struct Case {
        const char* name;
        VkImageLayout oldLayout, newLayout;
        VkAccessFlags srcAccess, dstAccess;
        VkPipelineStageFlags srcStage, dstStage;
    };
    const Case cases[] = {
        {"undefined to transfer destination", VK_IMAGE_LAYOUT_UNDEFINED,
         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
         VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT},
        {"transfer destination to shader read", VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
         VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
         VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT},
        {"undefined to depth attachment", VK_IMAGE_LAYOUT_UNDEFINED,
         VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 0,
         VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
         VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutTransition t =
            VulkanSelection::ChooseLayoutTransition(c.oldLayout, c.newLayout);
        EXPECT_EQ(t.srcAccessMask, c.srcAccess);
        EXPECT_EQ(t.dstAccessMask, c.dstAccess);
        EXPECT_EQ(t.srcStage, c.srcStage);
        EXPECT_EQ(t.dstStage, c.dstStage);
    }
    try {
        VulkanSelection::ChooseLayoutTransition(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "unsupported layout transition!");
    }
}

// Moving to the depth attachment layout gives the depth aspect, plus stencil when the format has
// one. Other target layouts give the colour aspect.
TEST(VulkanSelectionTest, TransitionAspectFollowsTheTargetLayoutAndFormat) {
    const VkImageLayout depth = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    EXPECT_EQ(VulkanSelection::TransitionAspectMask(VK_FORMAT_D24_UNORM_S8_UINT, depth),
              VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT));
    EXPECT_EQ(VulkanSelection::TransitionAspectMask(VK_FORMAT_D32_SFLOAT, depth),
              VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT));
    EXPECT_EQ(VulkanSelection::TransitionAspectMask(VK_FORMAT_R8G8B8A8_SRGB,
                                                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL),
              VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT));
}

// Each row is {level, srcWidth, srcHeight, dstWidth, dstHeight}. Every level halves the one before
// with integer division but never goes below 1. For 5 × 3 with three levels: 5/2 = 2 and 3/2 = 1,
// then 2/2 = 1 and 1 stays 1. Level 0 is never a blit target, so a single level gives no blits.
TEST(VulkanSelectionTest, MipBlitsHalveWithIntegerDivisionDownToOne) {
    auto sizes = [](int32_t w, int32_t h, uint32_t levels) {
        std::vector<std::vector<int32_t>> out;
        for (const MipBlit& b : VulkanSelection::MipBlits(w, h, levels)) {
            out.push_back({int32_t(b.level), b.srcWidth, b.srcHeight, b.dstWidth, b.dstHeight});
        }
        return out;
    };
    using Rows = std::vector<std::vector<int32_t>>;
    EXPECT_EQ(sizes(5, 3, 3), (Rows{{1, 5, 3, 2, 1}, {2, 2, 1, 1, 1}}));
    EXPECT_EQ(sizes(1, 1, 1), Rows{});
    // 8 × 1 halves only its width, 8 to 4 to 2 to 1, while its height stays clamped at 1.
    EXPECT_EQ(sizes(8, 1, 4), (Rows{{1, 8, 1, 4, 1}, {2, 4, 1, 2, 1}, {3, 2, 1, 1, 1}}));
}

} // namespace
} // namespace lorvane
