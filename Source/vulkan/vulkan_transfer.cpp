/*
 * Runs one-off GPU commands synchronously on the graphics queue. Initialize must come first to
 * create the transient command pool. Begin allocates and opens a command buffer, the Record
 * functions add barriers, copies and blits to it, and End submits it, waits for the queue to go
 * idle, frees it, and calls the queue-idle callback. Each convenience function wraps a single
 * Begin, Record and End. UploadTexture chains the transition, the copy and the mip chain in one
 * buffer, so a texture costs one submission and one wait. Shutdown destroys the pool, and every
 * command buffer allocated from it goes with it.
 */
#include "vulkan_transfer.h"

#include "vulkan_context.h"
#include "vulkan_selection.h"

#include <stdexcept>
#include <utility>

namespace lorvane {

// The pool is marked transient because each command buffer lives for a single submission.
// `queueIdle` runs after every successful End, a point where the queue is known to be idle.
void VulkanTransfer::Initialize(const VulkanContext& context, std::function<void()> queueIdle) {
    mContext = &context;
    mDevice = context.Device();
    mQueue = context.GraphicsQueue();
    mQueueIdle = std::move(queueIdle);
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    // The pool is tied to the graphics family because the buffers are submitted to the graphics
    // queue. Blits with linear filtering also need a graphics-capable queue.
    poolInfo.queueFamilyIndex = *context.QueueFamilies().graphicsFamily;
    if (vkCreateCommandPool(mDevice, &poolInfo, nullptr, &mCommandPool) != VK_SUCCESS) {
        throw std::runtime_error("failed to create command pool!");
    }
}

// The null check makes a second call, or a call after a failed Initialize, do nothing.
void VulkanTransfer::Shutdown() {
    if (mCommandPool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(mDevice, mCommandPool, nullptr);
        mCommandPool = VK_NULL_HANDLE;
    }
}

// Each call allocates a fresh buffer and End frees it, so Begin and End must be paired even when
// recording in between throws.
VkCommandBuffer VulkanTransfer::Begin() {
    VkCommandBufferAllocateInfo allocInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandPool = mCommandPool;
    allocInfo.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    if (vkAllocateCommandBuffers(mDevice, &allocInfo, &commandBuffer) != VK_SUCCESS) {
        throw std::runtime_error("failed to record a one-time command!");
    }
    VkCommandBufferBeginInfo beginInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    // The buffer is freed here because the caller never receives it when Begin fails.
    if (vkBeginCommandBuffer(commandBuffer, &beginInfo) != VK_SUCCESS) {
        vkFreeCommandBuffers(mDevice, mCommandPool, 1, &commandBuffer);
        throw std::runtime_error("failed to record a one-time command!");
    }
    return commandBuffer;
}

void VulkanTransfer::End(VkCommandBuffer commandBuffer) {
    // The result is chained through end, submit and wait, so the first failure skips the later
    // steps. The buffer is still freed before the throw.
    VkResult result = vkEndCommandBuffer(commandBuffer);
    if (result == VK_SUCCESS) {
        VkSubmitInfo submitInfo{VK_STRUCTURE_TYPE_SUBMIT_INFO};
        submitInfo.commandBufferCount = 1;
        submitInfo.pCommandBuffers = &commandBuffer;
        result = vkQueueSubmit(mQueue, 1, &submitInfo, VK_NULL_HANDLE);
        // Waiting for the whole queue keeps every helper synchronous for its caller.
        if (result == VK_SUCCESS) {
            // Waiting for the whole queue also waits for work other code submitted. That is what
            // allows the callback below to treat the queue as idle.
            result = vkQueueWaitIdle(mQueue);
        }
    }
    vkFreeCommandBuffers(mDevice, mCommandPool, 1, &commandBuffer);
    if (result != VK_SUCCESS) {
        throw std::runtime_error("failed to submit a one-time command!");
    }
    // The callback runs only on success, since a failed submit throws above.
    if (mQueueIdle) {
        mQueueIdle();
    }
}

// The copy covers `size` bytes from offset 0 in both buffers.
void VulkanTransfer::CopyBuffer(VkBuffer srcBuffer, VkBuffer dstBuffer, VkDeviceSize size) {
    VkCommandBuffer commandBuffer = Begin();
    VkBufferCopy copyRegion{};
    copyRegion.size = size;
    vkCmdCopyBuffer(commandBuffer, srcBuffer, dstBuffer, 1, &copyRegion);
    End(commandBuffer);
}

// Stages and access masks come from VulkanSelection for the given layout pair. The barrier covers
// levels 0 to levels - 1 of the first layer and transfers no queue ownership.
void VulkanTransfer::RecordTransition(VkCommandBuffer commandBuffer, VkImage image, VkFormat format,
                                      VkImageLayout oldLayout, VkImageLayout newLayout,
                                      uint32_t levels) {
    const LayoutTransition transition =
        VulkanSelection::ChooseLayoutTransition(oldLayout, newLayout);
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // The aspect is derived from both the format and the target layout, so the same call can serve
    // colour images as well as depth images.
    barrier.subresourceRange.aspectMask = VulkanSelection::TransitionAspectMask(format, newLayout);
    barrier.subresourceRange.baseMipLevel = 0;
    barrier.subresourceRange.levelCount = levels;
    barrier.subresourceRange.baseArrayLayer = 0;
    barrier.subresourceRange.layerCount = 1;
    barrier.srcAccessMask = transition.srcAccessMask;
    barrier.dstAccessMask = transition.dstAccessMask;
    vkCmdPipelineBarrier(commandBuffer, transition.srcStage, transition.dstStage, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
}

void VulkanTransfer::TransitionImageLayout(VkImage image, VkFormat format, VkImageLayout oldLayout,
                                           VkImageLayout newLayout, uint32_t mipmapLevels) {
    // Decided before any command buffer exists, so an unsupported pair leaves nothing behind.
    VulkanSelection::ChooseLayoutTransition(oldLayout, newLayout);
    VkCommandBuffer commandBuffer = Begin();
    RecordTransition(commandBuffer, image, format, oldLayout, newLayout, mipmapLevels);
    End(commandBuffer);
}

// Only level 0 is written, at offset 0. The image must already be in TRANSFER_DST, because that is
// the layout the copy names.
void VulkanTransfer::RecordCopyToImage(VkCommandBuffer commandBuffer, VkBuffer buffer,
                                       VkImage image, uint32_t width, uint32_t height) {
    VkBufferImageCopy region{};
    // Row length and image height 0: the pixels are tightly packed.
    region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    region.imageSubresource.mipLevel = 0;
    region.imageSubresource.baseArrayLayer = 0;
    region.imageSubresource.layerCount = 1;
    region.imageOffset = {0, 0, 0};
    region.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(commandBuffer, buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                           &region);
}

void VulkanTransfer::CopyBufferToImage(VkBuffer buffer, VkImage image, uint32_t width,
                                       uint32_t height) {
    VkCommandBuffer commandBuffer = Begin();
    RecordCopyToImage(commandBuffer, buffer, image, width, height);
    End(commandBuffer);
}

// The check runs before Begin, so an unsupported format throws without allocating a command
// buffer. Every level must already be in TRANSFER_DST, with level 0 filled.
void VulkanTransfer::GenerateMipmaps(VkImage image, VkFormat imageFormat, int32_t texWidth,
                                     int32_t texHeight, uint32_t mipLevels) {
    if (!mContext->SupportsLinearBlit(imageFormat)) {
        throw std::runtime_error("texture image format does not support linear blitting!");
    }
    VkCommandBuffer commandBuffer = Begin();
    RecordMipmaps(commandBuffer, image, texWidth, texHeight, mipLevels);
    End(commandBuffer);
}

// All `mipLevels` levels are moved to TRANSFER_DST at once, so the copy can fill level 0 and the
// blits can write the lower levels in the same buffer.
void VulkanTransfer::UploadTexture(VkBuffer pixels, VkImage image, VkFormat format, uint32_t width,
                                   uint32_t height, uint32_t mipLevels) {
    if (!mContext->SupportsLinearBlit(format)) {
        throw std::runtime_error("texture image format does not support linear blitting!");
    }
    VkCommandBuffer commandBuffer = Begin();
    RecordTransition(commandBuffer, image, format, VK_IMAGE_LAYOUT_UNDEFINED,
                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, mipLevels);
    RecordCopyToImage(commandBuffer, pixels, image, width, height);
    RecordMipmaps(commandBuffer, image, static_cast<int32_t>(width), static_cast<int32_t>(height),
                  mipLevels);
    End(commandBuffer);
}

// A single barrier struct is reused. Only the level, layouts and access masks change between
// calls, and each barrier covers exactly one level.
void VulkanTransfer::RecordMipmaps(VkCommandBuffer commandBuffer, VkImage image, int32_t texWidth,
                                   int32_t texHeight, uint32_t mipLevels) {
    VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    barrier.image = image;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    barrier.subresourceRange.baseArrayLayer = 0;
    barrier.subresourceRange.layerCount = 1;
    barrier.subresourceRange.levelCount = 1;

    // The source stage is always transfer, because every level in this chain was last touched by a
    // copy or a blit.
    auto transitionLevel = [&](uint32_t level, VkImageLayout oldLayout, VkImageLayout newLayout,
                               VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                               VkPipelineStageFlags dstStage) {
        barrier.subresourceRange.baseMipLevel = level;
        barrier.oldLayout = oldLayout;
        barrier.newLayout = newLayout;
        barrier.srcAccessMask = srcAccess;
        barrier.dstAccessMask = dstAccess;
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, dstStage, 0, 0, nullptr,
                             0, nullptr, 1, &barrier);
    };

    // Each step names a destination level and the sizes of that level and of the level above,
    // which serves as the blit source.
    for (const MipBlit& step : VulkanSelection::MipBlits(texWidth, texHeight, mipLevels)) {
        const uint32_t source = step.level - 1;
        // The source level must finish being written, by the copy or by the previous blit, and
        // move to TRANSFER_SRC before it can be read.
        transitionLevel(source, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                        VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                        VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);

        VkImageBlit blit{};
        blit.srcOffsets[0] = {0, 0, 0};
        blit.srcOffsets[1] = {step.srcWidth, step.srcHeight, 1};
        blit.srcSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        blit.srcSubresource.mipLevel = source;
        blit.srcSubresource.baseArrayLayer = 0;
        blit.srcSubresource.layerCount = 1;
        blit.dstOffsets[0] = {0, 0, 0};
        blit.dstOffsets[1] = {step.dstWidth, step.dstHeight, 1};
        blit.dstSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        blit.dstSubresource.mipLevel = step.level;
        blit.dstSubresource.baseArrayLayer = 0;
        blit.dstSubresource.layerCount = 1;
        // Linear filtering averages neighbouring texels while shrinking, which is why the format's
        // linear-blit support is checked before recording.
        vkCmdBlitImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);

        // Once read, the source level is final and moves to shader-read for sampling in fragment
        // shaders.
        transitionLevel(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
                        VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    }

    // The last level is only ever a destination, so it is still in TRANSFER_DST after the loop.
    // For example, with 11 levels, level 10 is moved here.
    transitionLevel(mipLevels - 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                    VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}

} // namespace lorvane
