#pragma once

#include "vulkan_present_target.h"

#include <vector>

namespace lorvane {

class VulkanContext;

// The surface's swap chain: images acquired and presented through the presentation engine.
class VulkanSwapChain : public VulkanPresentTarget {
public:
    explicit VulkanSwapChain(const VulkanContext& context) : mContext(context) {}
    ~VulkanSwapChain() override { Destroy(); }

    // Throws "failed to create swap chain!" or "failed to create texture image view!".
    void Create(VkSurfaceFormatKHR format, VkExtent2D extent) override;
    void Destroy() override;

    VkFormat Format() const override { return mFormat; }
    VkExtent2D Extent() const override { return mExtent; }
    size_t ImageCount() const override { return mImages.size(); }
    VkImage Image(size_t index) const override { return mImages[index]; }
    VkImageView View(size_t index) const override { return mViews[index]; }
    VkImageLayout FinalLayout() const override { return VK_IMAGE_LAYOUT_PRESENT_SRC_KHR; }
    bool IsReadable() const override { return bReadable; }
    bool UsesSemaphores() const override { return true; }

    Status Acquire(size_t slot, VkSemaphore imageAvailable, uint32_t& index) override;
    void RecordAfterPass(VkCommandBuffer, uint32_t) override {}
    Status Present(VkSemaphore renderFinished, VkFence frameFence, uint32_t index) override;
    const uint8_t* FramePixels(uint32_t) const override { return nullptr; }

private:
    const VulkanContext& mContext;
    VkSwapchainKHR mSwapChain = VK_NULL_HANDLE;
    std::vector<VkImage> mImages;
    std::vector<VkImageView> mViews;
    VkFormat mFormat = VK_FORMAT_UNDEFINED;
    VkExtent2D mExtent{0, 0};
    bool bReadable = false;
};

// A 2D view over every level of an image. Throws "failed to create texture image view!".
VkImageView CreateImageView(VkDevice device, VkImage image, VkFormat format,
                            VkImageAspectFlags aspectFlags, uint32_t mipmapLevels);

// Records a barrier over the first level of a colour image, from `oldLayout` to `newLayout`.
void ColorImageBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout oldLayout,
                       VkImageLayout newLayout, VkPipelineStageFlags srcStage,
                       VkAccessFlags srcAccess, VkPipelineStageFlags dstStage,
                       VkAccessFlags dstAccess);

} // namespace lorvane
