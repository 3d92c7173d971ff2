#pragma once

#include "vulkan_memory.h"

#include <vulkan/vulkan.h>

#include <vector>

namespace lorvane {

class VulkanContext;
class VulkanPresentTarget;

// The window's render pass and what it draws into: the multisampled colour target (none at
// one sample, where the shown image itself is drawn into), the depth target, and one
// framebuffer per shown image. Only the targets and framebuffers depend on the window's size;
// the render pass lives as long as the format, sample count and final layout stay.
class VulkanRenderTargets {
public:
    VulkanRenderTargets(const VulkanContext& context, VulkanMemory& memory)
        : mContext(context), mMemory(memory) {}
    ~VulkanRenderTargets() = default;
    VulkanRenderTargets(const VulkanRenderTargets&) = delete;
    VulkanRenderTargets& operator=(const VulkanRenderTargets&) = delete;

    // Keeps the render pass when it fits already. True when a new render pass was made (the
    // pipelines made for the old one no longer fit). Throws "failed to create render pass!".
    bool PrepareRenderPass(VkFormat colorFormat, VkImageLayout finalLayout);
    // Throws "failed to create framebuffer!" or the memory's messages; DestroyFramebuffers
    // frees a half-built set.
    void CreateFramebuffers(const VulkanPresentTarget& target);
    void DestroyFramebuffers();
    // Framebuffers and render pass; harmless when repeated.
    void Destroy();

    // Begins the pass on framebuffer `index`, clearing colour to `clearColor` and depth to far,
    // and sets the viewport and scissor every pipeline takes as dynamic state.
    void BeginPass(VkCommandBuffer commandBuffer, size_t index,
                   const VkClearColorValue& clearColor) const;

    VkRenderPass RenderPass() const { return mRenderPass; }
    VkFramebuffer Framebuffer(size_t index) const { return mFramebuffers[index]; }
    size_t FramebufferCount() const { return mFramebuffers.size(); }
    VkExtent2D Extent() const { return mExtent; }

private:
    const VulkanContext& mContext;
    VulkanMemory& mMemory;
    VkRenderPass mRenderPass = VK_NULL_HANDLE;
    VkFormat mColorFormat = VK_FORMAT_UNDEFINED;
    VkImageLayout mFinalLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VulkanImage mColorImage;
    VkImageView mColorView = VK_NULL_HANDLE;
    VulkanImage mDepthImage;
    VkImageView mDepthView = VK_NULL_HANDLE;
    std::vector<VkFramebuffer> mFramebuffers;
    VkExtent2D mExtent{0, 0};
};

} // namespace lorvane
