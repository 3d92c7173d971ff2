/*
 * Wraps the window surface's swap chain behind the present-target interface and adds two free
 * helpers, one for image views and one for colour-image barriers. Create queries the surface,
 * builds the chain, and makes one colour view per image. Destroy tears these down in reverse, and
 * Create expects to run on an empty or destroyed chain because it appends to the view list.
 * Acquire and Present turn the presentation engine's results into Ready, Suboptimal or OutOfDate,
 * so the caller can rebuild on a resize, and they throw on any other failure.
 */
#include "vulkan_swap_chain.h"

#include "vulkan_context.h"
#include "vulkan_selection.h"

#include <stdexcept>

namespace lorvane {

// The view starts at level 0 and layer 0 and covers `mipmapLevels` levels of a single layer.
// Swap-chain images pass 1, and textures pass their full chain.
VkImageView CreateImageView(VkDevice device, VkImage image, VkFormat format,
                            VkImageAspectFlags aspectFlags, uint32_t mipmapLevels) {
    VkImageViewCreateInfo viewInfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    viewInfo.image = image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = format;
    viewInfo.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                           VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
    viewInfo.subresourceRange.aspectMask = aspectFlags;
    viewInfo.subresourceRange.baseMipLevel = 0;
    viewInfo.subresourceRange.levelCount = mipmapLevels;
    viewInfo.subresourceRange.baseArrayLayer = 0;
    viewInfo.subresourceRange.layerCount = 1;
    VkImageView imageView = VK_NULL_HANDLE;
    // When creation fails no view exists, so the throw leaves nothing to clean up.
    if (vkCreateImageView(device, &viewInfo, nullptr, &imageView) != VK_SUCCESS) {
        throw std::runtime_error("failed to create texture image view!");
    }
    return imageView;
}

void VulkanSwapChain::Create(VkSurfaceFormatKHR format, VkExtent2D extent) {
    // Support is queried again on every Create because a resized or moved surface can report new
    // capabilities.
    const SwapChainSupportDetails support = mContext.QuerySwapChainSupport();

    VkSwapchainCreateInfoKHR createInfo{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    createInfo.surface = mContext.Surface();
    createInfo.minImageCount = VulkanSelection::ChooseImageCount(support.capabilities);
    createInfo.imageFormat = format.format;
    createInfo.imageColorSpace = format.colorSpace;
    createInfo.imageExtent = extent;
    createInfo.imageArrayLayers = 1;
    createInfo.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Frame capture copies out of the presented image; not every surface allows that.
    bReadable = (support.capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
    if (bReadable) {
        createInfo.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    }
    const QueueFamilyIndices& indices = mContext.QueueFamilies();
    // The array is filled before the branch, but it is only handed to Vulkan in the concurrent
    // case, where it must stay alive until vkCreateSwapchainKHR returns.
    const uint32_t queueFamilyIndices[] = {*indices.graphicsFamily, *indices.presentFamily};
    // With separate graphics and present families, concurrent sharing lets both queues use the
    // images without explicit ownership transfers. With one family, exclusive mode is enough.
    if (indices.graphicsFamily != indices.presentFamily) {
        createInfo.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
        createInfo.queueFamilyIndexCount = 2;
        createInfo.pQueueFamilyIndices = queueFamilyIndices;
    } else {
        createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
    // Using the surface's current transform asks the presentation engine to apply no extra
    // rotation.
    createInfo.preTransform = support.capabilities.currentTransform;
    createInfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    createInfo.presentMode = VulkanSelection::ChooseSwapPresentMode(support.presentModes);
    // Clipping lets the driver skip pixels hidden by other windows, so those pixels cannot be
    // relied on when they are read back.
    createInfo.clipped = VK_TRUE;
    // The old swap chain is destroyed before a rebuild, so there is none to hand over.
    createInfo.oldSwapchain = VK_NULL_HANDLE;
    if (vkCreateSwapchainKHR(mContext.Device(), &createInfo, nullptr, &mSwapChain) != VK_SUCCESS) {
        throw std::runtime_error("failed to create swap chain!");
    }

    // The driver may create more images than requested.
    uint32_t count = 0;
    // This is the usual two-call enumeration. The second resize trims the list if fewer images
    // were written than were counted.
    vkGetSwapchainImagesKHR(mContext.Device(), mSwapChain, &count, nullptr);
    mImages.resize(count);
    vkGetSwapchainImagesKHR(mContext.Device(), mSwapChain, &count, mImages.data());
    mImages.resize(count);
    mFormat = format.format;
    mExtent = extent;
    // Views are appended, so a Create without a Destroy before it would leave the old views in the
    // list.
    for (VkImage image : mImages) {
        mViews.push_back(
            CreateImageView(mContext.Device(), image, mFormat, VK_IMAGE_ASPECT_COLOR_BIT, 1));
    }
}

// Views go before the swap chain because they refer to its images. A second call finds nothing to
// destroy.
void VulkanSwapChain::Destroy() {
    for (VkImageView view : mViews) {
        vkDestroyImageView(mContext.Device(), view, nullptr);
    }
    mViews.clear();
    mImages.clear();
    if (mSwapChain != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(mContext.Device(), mSwapChain, nullptr);
        mSwapChain = VK_NULL_HANDLE;
    }
}

// The slot argument is ignored because the presentation engine picks the image. UINT64_MAX waits
// without a timeout, and only the semaphore is signalled, with no fence.
VulkanPresentTarget::Status VulkanSwapChain::Acquire(size_t, VkSemaphore imageAvailable,
                                                     uint32_t& index) {
    const VkResult result = vkAcquireNextImageKHR(mContext.Device(), mSwapChain, UINT64_MAX,
                                                  imageAvailable, VK_NULL_HANDLE, &index);
    // OutOfDate means no image was acquired, so the caller must rebuild before drawing.
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
        return Status::OutOfDate;
    }
    // A suboptimal image is still presentable; the present reports it again.
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
        throw std::runtime_error("failed to acquire swap chain image!");
    }
    return Status::Ready;
}

// Presentation waits on `renderFinished`. The frame fence is not used by this target.
VulkanPresentTarget::Status VulkanSwapChain::Present(VkSemaphore renderFinished, VkFence,
                                                     uint32_t index) {
    VkPresentInfoKHR presentInfo{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    presentInfo.waitSemaphoreCount = 1;
    presentInfo.pWaitSemaphores = &renderFinished;
    presentInfo.swapchainCount = 1;
    presentInfo.pSwapchains = &mSwapChain;
    presentInfo.pImageIndices = &index;
    const VkResult result = vkQueuePresentKHR(mContext.PresentQueue(), &presentInfo);
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
        return Status::OutOfDate;
    }
    // Suboptimal is returned rather than thrown, because the image was presented and the caller
    // can rebuild at leisure.
    if (result == VK_SUBOPTIMAL_KHR) {
        return Status::Suboptimal;
    }
    if (result != VK_SUCCESS) {
        throw std::runtime_error("failed to present swap chain image!");
    }
    return Status::Ready;
}

// Ignored queue families mean the barrier transfers no ownership. It covers only level 0 and layer
// 0, which suits swap-chain images and render targets but not the extra levels of a mipmapped
// texture.
void ColorImageBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout oldLayout,
                       VkImageLayout newLayout, VkPipelineStageFlags srcStage,
                       VkAccessFlags srcAccess, VkPipelineStageFlags dstStage,
                       VkAccessFlags dstAccess) {
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

} // namespace lorvane
