/*
 * Pure choice helpers for the Vulkan backend: each takes data the caller has already queried from
 * the instance, device or surface and returns a decision. They reach the device only through the
 * callbacks they are given, so they can be checked without one. Results feed the context's
 * instance, device and swap-chain setup and the renderer's image and buffer services. Memory-type,
 * format and layout-transition lookups throw when nothing fits; the others fall back to a default.
 */
#include "vulkan_selection.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

namespace lorvane {

bool VulkanSelection::AllLayersAvailable(const std::vector<const char*>& requested,
                                         const std::vector<VkLayerProperties>& available) {
    // Each requested layer must match an available name exactly; an empty request is always
    // satisfied.
    for (const char* layerName : requested) {
        const bool found =
            std::any_of(available.begin(), available.end(), [&](const VkLayerProperties& layer) {
                return std::strcmp(layerName, layer.layerName) == 0;
            });
        if (!found) {
            return false;
        }
    }
    return true;
}

std::vector<const char*>
VulkanSelection::RequiredInstanceExtensions(const char* const* windowExtensions,
                                            uint32_t windowExtensionCount, bool validation) {
    std::vector<const char*> extensions;
    // A null window extension list adds nothing, so with validation on the result is the
    // debug-utils extension alone.
    if (windowExtensions != nullptr) {
        extensions.assign(windowExtensions, windowExtensions + windowExtensionCount);
    }
    if (validation) {
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }
    return extensions;
}

bool VulkanSelection::AllExtensionsAvailable(const std::vector<const char*>& required,
                                             const std::vector<VkExtensionProperties>& available) {
    // The set starts as everything required, with duplicates collapsed; each available name is
    // erased from it. Required {a, b} with available {b} leaves {a}, so the answer is false.
    std::set<std::string> missing(required.begin(), required.end());
    for (const VkExtensionProperties& extension : available) {
        missing.erase(extension.extensionName);
    }
    return missing.empty();
}

QueueFamilyIndices
VulkanSelection::FindQueueFamilies(const std::vector<VkQueueFamilyProperties>& families,
                                   const std::function<bool(uint32_t)>& canPresent) {
    QueueFamilyIndices indices;
    // A later family overwrites an earlier pick, and the scan stops at the first index where both
    // are set. With families 1 (graphics) and 2 (graphics and present), graphics ends as 2, so
    // both land on one family.
    for (uint32_t i = 0; i < families.size(); ++i) {
        if (families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
            indices.graphicsFamily = i;
        }
        if (canPresent(i)) {
            indices.presentFamily = i;
        }
        if (indices.IsComplete()) {
            break;
        }
    }
    return indices;
}

std::vector<uint32_t> VulkanSelection::UniqueQueueFamilies(const QueueFamilyIndices& indices) {
    // The set drops the duplicate when graphics and present share a family and sorts ascending,
    // giving one entry per distinct queue family.
    std::set<uint32_t> unique;
    if (indices.graphicsFamily) {
        unique.insert(*indices.graphicsFamily);
    }
    if (indices.presentFamily) {
        unique.insert(*indices.presentFamily);
    }
    return std::vector<uint32_t>(unique.begin(), unique.end());
}

bool VulkanSelection::IsSwapChainAdequate(const SwapChainSupportDetails& details) {
    return !details.formats.empty() && !details.presentModes.empty();
}

VkSampleCountFlagBits VulkanSelection::MaxUsableSampleCount(const VkPhysicalDeviceLimits& limits) {
    // A sample count is usable only when both colour and depth attachments support it.
    const VkSampleCountFlags counts =
        limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts;
    for (VkSampleCountFlagBits candidate :
         {VK_SAMPLE_COUNT_64_BIT, VK_SAMPLE_COUNT_32_BIT, VK_SAMPLE_COUNT_16_BIT,
          VK_SAMPLE_COUNT_8_BIT, VK_SAMPLE_COUNT_4_BIT, VK_SAMPLE_COUNT_2_BIT}) {
        if (counts & candidate) {
            return candidate;
        }
    }
    return VK_SAMPLE_COUNT_1_BIT;
}

VkSampleCountFlagBits VulkanSelection::ChooseSampleCount(const VkPhysicalDeviceLimits& limits,
                                                         uint32_t requested) {
    const VkSampleCountFlagBits maximum = MaxUsableSampleCount(limits);
    // Values other than 1, 2, 4, 8 or 16, such as 0 or 3, fall back to the highest usable count.
    if (requested != 1 && requested != 2 && requested != 4 && requested != 8 && requested != 16) {
        return maximum;
    }
    const VkSampleCountFlags counts =
        limits.framebufferColorSampleCounts & limits.framebufferDepthSampleCounts;
    // Halves down from the request to the first count both attachments support. With 8 requested
    // and only 1, 2 and 4 supported, this gives 4. With 1 requested the loop never runs.
    for (uint32_t candidate = requested; candidate > 1; candidate /= 2) {
        if (counts & candidate) {
            return static_cast<VkSampleCountFlagBits>(candidate);
        }
    }
    return VK_SAMPLE_COUNT_1_BIT;
}

bool VulkanSelection::SwitchedOn(const char* environmentValue) {
    // An unset variable counts as switched on. Only "0", "off" or "false", in any letter case,
    // switch it off.
    if (environmentValue == nullptr) {
        return true;
    }
    std::string value(environmentValue);
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return value != "0" && value != "off" && value != "false";
}

VkSurfaceFormatKHR
VulkanSelection::ChooseSwapSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats,
                                         bool srgb) {
    // Either choice also needs the sRGB non-linear colour space; otherwise the surface's first
    // format is used.
    const VkFormat wanted = srgb ? VK_FORMAT_B8G8R8A8_SRGB : VK_FORMAT_B8G8R8A8_UNORM;
    for (const VkSurfaceFormatKHR& format : formats) {
        if (format.format == wanted && format.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
            return format;
        }
    }
    // A surface always reports at least one format (an adequate device was required).
    return formats.front();
}

VkPresentModeKHR
VulkanSelection::ChooseSwapPresentMode(const std::vector<VkPresentModeKHR>& presentModes) {
    const bool hasMailbox = std::find(presentModes.begin(), presentModes.end(),
                                      VK_PRESENT_MODE_MAILBOX_KHR) != presentModes.end();
    // FIFO is the one mode every surface must support.
    return hasMailbox ? VK_PRESENT_MODE_MAILBOX_KHR : VK_PRESENT_MODE_FIFO_KHR;
}

VkExtent2D VulkanSelection::ChooseSwapExtent(const VkSurfaceCapabilitiesKHR& capabilities,
                                             int framebufferWidth, int framebufferHeight) {
    // Any value other than UINT32_MAX is the surface's fixed size, and the swap chain must match
    // it.
    if (capabilities.currentExtent.width != UINT32_MAX) {
        return capabilities.currentExtent;
    }
    // Negative framebuffer sizes become 0 before the unsigned conversion; the result is then
    // clamped into the surface's allowed range.
    VkExtent2D extent{static_cast<uint32_t>(std::max(framebufferWidth, 0)),
                      static_cast<uint32_t>(std::max(framebufferHeight, 0))};
    extent.width = std::clamp(extent.width, capabilities.minImageExtent.width,
                              capabilities.maxImageExtent.width);
    extent.height = std::clamp(extent.height, capabilities.minImageExtent.height,
                               capabilities.maxImageExtent.height);
    return extent;
}

uint32_t VulkanSelection::ChooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities) {
    // One more than the minimum, so the driver never makes us wait for an image.
    uint32_t imageCount = capabilities.minImageCount + 1;
    // A maxImageCount of 0 means no upper limit. With min 3 and max 3 the result is 3, not 4.
    if (capabilities.maxImageCount > 0 && imageCount > capabilities.maxImageCount) {
        imageCount = capabilities.maxImageCount;
    }
    return imageCount;
}

uint32_t VulkanSelection::FindMemoryType(const VkPhysicalDeviceMemoryProperties& memoryProperties,
                                         uint32_t typeFilter, VkMemoryPropertyFlags properties) {
    for (uint32_t i = 0; i < memoryProperties.memoryTypeCount; ++i) {
        // Bit i of typeFilter allows memory type i, and every requested property flag must be
        // present. The lowest matching index wins.
        if ((typeFilter & (1u << i)) &&
            (memoryProperties.memoryTypes[i].propertyFlags & properties) == properties) {
            return i;
        }
    }
    throw std::runtime_error("failed to find suitable memory type!");
}

float VulkanSelection::ChooseAnisotropy(uint32_t requested, bool supported, float limit,
                                        bool cpuDevice) {
    // 1.0 means anisotropy off, matching SamplerState. A request of 0 takes the device limit,
    // except on a CPU device, where it stays off. Requesting 16 against a limit of 8 gives 8.
    if (!supported || limit <= 1.0f) {
        return 1.0f;
    }
    if (requested == 0) {
        return cpuDevice ? 1.0f : limit;
    }
    return std::min(static_cast<float>(requested), limit);
}

VkFormat VulkanSelection::FindSupportedFormat(
    const std::vector<VkFormat>& candidates, VkImageTiling tiling, VkFormatFeatureFlags features,
    const std::function<VkFormatProperties(VkFormat)>& propertiesOf) {
    // Candidates are tried in the caller's order and the first with all features wins. A tiling
    // other than linear or optimal never matches, so it ends in the throw.
    for (VkFormat format : candidates) {
        const VkFormatProperties props = propertiesOf(format);
        if (tiling == VK_IMAGE_TILING_LINEAR &&
            (props.linearTilingFeatures & features) == features) {
            return format;
        }
        if (tiling == VK_IMAGE_TILING_OPTIMAL &&
            (props.optimalTilingFeatures & features) == features) {
            return format;
        }
    }
    throw std::runtime_error("failed to find supported format!");
}

bool VulkanSelection::HasStencilComponent(VkFormat format) {
    return format == VK_FORMAT_D32_SFLOAT_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT;
}

LayoutTransition VulkanSelection::ChooseLayoutTransition(VkImageLayout oldLayout,
                                                         VkImageLayout newLayout) {
    // Only these three transitions are known; any other pair throws std::invalid_argument.
    LayoutTransition transition;
    if (oldLayout == VK_IMAGE_LAYOUT_UNDEFINED &&
        newLayout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) {
        transition.srcAccessMask = 0;
        transition.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        transition.srcStage = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
        transition.dstStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    } else if (oldLayout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL &&
               newLayout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) {
        transition.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        transition.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        transition.srcStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
        transition.dstStage = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    } else if (oldLayout == VK_IMAGE_LAYOUT_UNDEFINED &&
               newLayout == VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL) {
        transition.srcAccessMask = 0;
        transition.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                                   VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
        transition.srcStage = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
        transition.dstStage = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    } else {
        throw std::invalid_argument("unsupported layout transition!");
    }
    return transition;
}

VkImageAspectFlags VulkanSelection::TransitionAspectMask(VkFormat format, VkImageLayout newLayout) {
    // Every target layout except the depth attachment one is treated as colour.
    if (newLayout != VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL) {
        return VK_IMAGE_ASPECT_COLOR_BIT;
    }
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    if (HasStencilComponent(format)) {
        aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    }
    return aspect;
}

std::vector<MipBlit> VulkanSelection::MipBlits(int32_t width, int32_t height, uint32_t mipLevels) {
    std::vector<MipBlit> blits;
    int32_t mipWidth = width;
    int32_t mipHeight = height;
    // Level 0 is the image itself; each later level halves the previous size, rounding down but
    // never below 1. For a 5x3 image with 4 levels, the blits are 5x3 to 2x1, 2x1 to 1x1, then 1x1
    // to 1x1.
    for (uint32_t level = 1; level < mipLevels; ++level) {
        MipBlit blit;
        blit.level = level;
        blit.srcWidth = mipWidth;
        blit.srcHeight = mipHeight;
        blit.dstWidth = mipWidth > 1 ? mipWidth / 2 : 1;
        blit.dstHeight = mipHeight > 1 ? mipHeight / 2 : 1;
        blits.push_back(blit);
        mipWidth = blit.dstWidth;
        mipHeight = blit.dstHeight;
    }
    return blits;
}

} // namespace lorvane
