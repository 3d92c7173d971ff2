#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>

namespace lorvane {

class VulkanContext;

// One-shot GPU work outside the frame: copies, layout transitions and mip chains. Each call
// records into a command buffer of its own, submits it and waits for the graphics queue, so it
// is synchronous for its caller.
class VulkanTransfer {
public:
    VulkanTransfer() = default;
    VulkanTransfer(const VulkanTransfer&) = delete;
    VulkanTransfer& operator=(const VulkanTransfer&) = delete;

    // `queueIdle` runs whenever a call has waited the queue idle. Throws
    // "failed to create command pool!".
    void Initialize(const VulkanContext& context, std::function<void()> queueIdle);
    void Shutdown();

    // Throws "failed to record a one-time command!" or "failed to submit a one-time command!".
    VkCommandBuffer Begin();
    VkCommandPool CommandPool() const { return mCommandPool; }
    void End(VkCommandBuffer commandBuffer);

    void CopyBuffer(VkBuffer srcBuffer, VkBuffer dstBuffer, VkDeviceSize size);
    // Supports undefined -> transfer destination, transfer destination -> shader read and
    // undefined -> depth attachment; throws std::invalid_argument for any other pair.
    void TransitionImageLayout(VkImage image, VkFormat format, VkImageLayout oldLayout,
                               VkImageLayout newLayout, uint32_t mipmapLevels);
    // Fills mip level 0 of an image in transfer-destination layout from tightly packed pixels.
    void CopyBufferToImage(VkBuffer buffer, VkImage image, uint32_t width, uint32_t height);
    // Expects every level in transfer-destination layout with level 0 filled; leaves every level
    // in shader-read layout. Throws when the format cannot be blitted linearly.
    void GenerateMipmaps(VkImage image, VkFormat imageFormat, int32_t texWidth, int32_t texHeight,
                         uint32_t mipLevels);
    // The three steps of a texture upload in one submission: every level to transfer
    // destination, the pixels into level 0, then the mip chain down to shader read.
    void UploadTexture(VkBuffer pixels, VkImage image, VkFormat format, uint32_t width,
                       uint32_t height, uint32_t mipLevels);

    // The transition alone, into a command buffer of Begin; the same pairs as above.
    void RecordTransition(VkCommandBuffer commandBuffer, VkImage image, VkFormat format,
                          VkImageLayout oldLayout, VkImageLayout newLayout, uint32_t levels);

private:
    void RecordCopyToImage(VkCommandBuffer commandBuffer, VkBuffer buffer, VkImage image,
                           uint32_t width, uint32_t height);
    void RecordMipmaps(VkCommandBuffer commandBuffer, VkImage image, int32_t width, int32_t height,
                       uint32_t mipLevels);

    const VulkanContext* mContext = nullptr;
    VkDevice mDevice = VK_NULL_HANDLE;
    VkQueue mQueue = VK_NULL_HANDLE;
    VkCommandPool mCommandPool = VK_NULL_HANDLE;
    std::function<void()> mQueueIdle;
};

} // namespace lorvane
