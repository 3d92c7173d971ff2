#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace lorvane {

struct QueueFamilyIndices {
    std::optional<uint32_t> graphicsFamily;
    std::optional<uint32_t> presentFamily;

    bool IsComplete() const { return graphicsFamily.has_value() && presentFamily.has_value(); }
};

struct SwapChainSupportDetails {
    VkSurfaceCapabilitiesKHR capabilities{};
    std::vector<VkSurfaceFormatKHR> formats;
    std::vector<VkPresentModeKHR> presentModes;
};

// Access masks and pipeline stages of one supported image layout transition.
struct LayoutTransition {
    VkAccessFlags srcAccessMask = 0;
    VkAccessFlags dstAccessMask = 0;
    VkPipelineStageFlags srcStage = 0;
    VkPipelineStageFlags dstStage = 0;
};

// One step of a mip chain: level - 1 at the source size is blitted into level at the
// destination size.
struct MipBlit {
    uint32_t level = 0;
    int32_t srcWidth = 0;
    int32_t srcHeight = 0;
    int32_t dstWidth = 0;
    int32_t dstHeight = 0;
};

// The renderer's decisions over Vulkan records. They take the records as arguments instead of
// querying a device, so every rule can be checked on made-up inputs.
class VulkanSelection {
public:
    VulkanSelection() = delete;

    // True when every requested layer name is among the available layers.
    static bool AllLayersAvailable(const std::vector<const char*>& requested,
                                   const std::vector<VkLayerProperties>& available);
    static bool AllExtensionsAvailable(const std::vector<const char*>& required,
                                       const std::vector<VkExtensionProperties>& available);

    // Visits the families in index order and stops at the first one where both are known;
    // a later family overwrites an earlier one's index.
    static QueueFamilyIndices
    FindQueueFamilies(const std::vector<VkQueueFamilyProperties>& families,
                      const std::function<bool(uint32_t)>& canPresent);
    // The distinct family indices in ascending order: one queue create info each.
    static std::vector<uint32_t> UniqueQueueFamilies(const QueueFamilyIndices& indices);
    static bool IsSwapChainAdequate(const SwapChainSupportDetails& details);
    // Highest sample count usable by both colour and depth framebuffer attachments.
    static VkSampleCountFlagBits MaxUsableSampleCount(const VkPhysicalDeviceLimits& limits);
    // The sample count for a requested one (1, 2, 4, 8 or 16): the highest usable count not
    // above it. Anything else, 0 included, asks for MaxUsableSampleCount.
    static VkSampleCountFlagBits ChooseSampleCount(const VkPhysicalDeviceLimits& limits,
                                                   uint32_t requested);
    // The largest anisotropy textures are sampled with, 1 meaning off: `requested` ("anisotropy")
    // capped at the device's limit; 0 asks for the default, off on a CPU device (a software
    // rasteriser pays dearly for it) and the limit elsewhere. Off when the device lacks it.
    static float ChooseAnisotropy(uint32_t requested, bool supported, float limit, bool cpuDevice);
    // False when an on/off environment variable's value is "0", "off" or "false" (any case);
    // true for any other value and when unset (null).
    static bool SwitchedOn(const char* environmentValue);
    // SwitchedOn for LORVANE_VALIDATION's value.
    static bool ValidationRequested(const char* environmentValue) {
        return SwitchedOn(environmentValue);
    }
    // The window system's instance extensions in its order, then "VK_EXT_debug_utils" only
    // when validation is on.
    static std::vector<const char*> RequiredInstanceExtensions(const char* const* windowExtensions,
                                                               uint32_t windowExtensionCount,
                                                               bool validation = true);

    // `srgb` false looks for B8G8R8A8_UNORM (sRGB non-linear colour space) instead.
    static VkSurfaceFormatKHR
    ChooseSwapSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats, bool srgb = true);
    static VkPresentModeKHR
    ChooseSwapPresentMode(const std::vector<VkPresentModeKHR>& presentModes);
    // The surface's current extent, or the framebuffer size clamped to the surface's limits when
    // the surface leaves the choice to the swap chain.
    static VkExtent2D ChooseSwapExtent(const VkSurfaceCapabilitiesKHR& capabilities,
                                       int framebufferWidth, int framebufferHeight);
    static uint32_t ChooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities);

    // Lowest memory type allowed by the filter with all the properties; throws
    // std::runtime_error "failed to find suitable memory type!" when there is none.
    static uint32_t FindMemoryType(const VkPhysicalDeviceMemoryProperties& memoryProperties,
                                   uint32_t typeFilter, VkMemoryPropertyFlags properties);
    // First candidate whose tiling features contain all the requested ones; throws
    // std::runtime_error "failed to find supported format!" when there is none.
    static VkFormat
    FindSupportedFormat(const std::vector<VkFormat>& candidates, VkImageTiling tiling,
                        VkFormatFeatureFlags features,
                        const std::function<VkFormatProperties(VkFormat)>& propertiesOf);
    static bool HasStencilComponent(VkFormat format);

    // Throws std::invalid_argument "unsupported layout transition!" for any pair the renderer
    // does not know.
    static LayoutTransition ChooseLayoutTransition(VkImageLayout oldLayout,
                                                   VkImageLayout newLayout);
    static VkImageAspectFlags TransitionAspectMask(VkFormat format, VkImageLayout newLayout);
    // The blits that fill levels 1 .. mipLevels - 1 from level 0; empty for a single level.
    static std::vector<MipBlit> MipBlits(int32_t width, int32_t height, uint32_t mipLevels);
};

} // namespace lorvane
