/*
 * Records into a frame's command buffer a copy of the rendered image into a host-visible,
 * host-coherent buffer owned by that frame's slot, and turns such bytes into an ImageData.
 * RecordCopy clears the slot's flag and, once Arm has been called, sizes the slot buffer, moves
 * the image to a transfer source layout, copies it, makes the buffer visible to host reads and
 * restores the original layout. HasCopy and Pixels then read the slot after its frame has
 * finished. ChannelOrder and ToImage turn the packed 4-byte pixels into opaque RGBA.
 */
#include "vulkan_capture.h"

#include "image_data.h"

#include <stdexcept>
#include <string>

namespace lorvane {

// Buffers are only destroyed when Initialize has supplied the memory.
void VulkanCapture::Shutdown() {
    for (Slot& slot : mSlots) {
        if (mMemory != nullptr) {
            mMemory->Destroy(slot.buffer);
        }
        slot.hasCopy = false;
    }
}

void VulkanCapture::Invalidate() {
    for (Slot& slot : mSlots) {
        slot.hasCopy = false;
    }
}

void VulkanCapture::RecordCopy(VkCommandBuffer commandBuffer, size_t slotIndex, VkImage image,
                               VkImageLayout layout, VkExtent2D extent) {
    Slot& slot = mSlots[slotIndex];
    // Cleared first so that an unarmed frame, or a throw from buffer creation, leaves no flag
    // pointing at an old copy.
    slot.hasCopy = false;
    if (!bArmed) {
        return;
    }
    // The slot's previous frame has finished, so its buffer can be replaced at once.
    const VkDeviceSize size = static_cast<VkDeviceSize>(extent.width) * extent.height * 4;
    // Widened before multiplying so large extents cannot overflow 32 bits; 1920 x 1080 gives
    // 8,294,400 bytes. The buffer is remade only when the extent changes.
    if (slot.buffer.size != size) {
        mMemory->Destroy(slot.buffer);
        slot.buffer = mMemory->CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    }

    // The render pass's last dependency made its writes available to transfers.
    VkImageMemoryBarrier toTransfer{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    toTransfer.srcAccessMask = 0;
    toTransfer.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    toTransfer.oldLayout = layout;
    toTransfer.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    toTransfer.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toTransfer.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toTransfer.image = image;
    toTransfer.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    if (layout != VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL) {
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1,
                             &toTransfer);
    }

    VkBufferImageCopy region{};
    // Row length and image height are left 0, which packs buffer rows at exactly width * 4 bytes,
    // the layout ToImage reads.
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {extent.width, extent.height, 1};
    vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                           slot.buffer.buffer, 1, &region);

    VkBufferMemoryBarrier toHost{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = slot.buffer.buffer;
    toHost.size = VK_WHOLE_SIZE;
    // Back to the layout the image is shown from; the present waits for the frame's semaphore.
    VkImageMemoryBarrier back = toTransfer;
    back.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    back.dstAccessMask = 0;
    back.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    back.newLayout = layout;
    // Zero when the image already was a transfer source, matching the skipped transition above, so
    // only the buffer barrier is recorded.
    const uint32_t imageBarriers = layout != VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL ? 1 : 0;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                         nullptr, 1, &toHost, imageBarriers, &back);
    // Set only once all commands are recorded; the bytes are valid only after the frame's fence
    // signals.
    slot.hasCopy = true;
}

const uint8_t* VulkanCapture::Pixels(size_t slot) const {
    return static_cast<const uint8_t*>(mSlots[slot].buffer.allocation.mapped);
}

bool VulkanCapture::ChannelOrder(VkFormat format, std::array<size_t, 3>& order) {
    switch (format) {
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_B8G8R8A8_SRGB:
        // A B8G8R8A8 pixel stored as 10, 20, 30, 255 yields R 30, G 20, B 10.
        order = {2, 1, 0};
        return true;
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SRGB:
        order = {0, 1, 2};
        return true;
    default:
        return false;
    }
}

ImageData VulkanCapture::ToImage(const uint8_t* bytes, VkExtent2D extent, VkFormat format) {
    std::array<size_t, 3> order{};
    ChannelOrder(format, order);
    ImageData frame(extent.width, extent.height);
    for (uint32_t y = 0; y < extent.height; ++y) {
        // Row y starts y * width * 4 bytes in, computed in size_t; row 2 of a 640-wide frame
        // starts at byte 5120.
        const uint8_t* pixel = bytes + static_cast<size_t>(y) * extent.width * 4;
        for (uint32_t x = 0; x < extent.width; ++x, pixel += 4) {
            // The window shows the frame opaque whatever alpha the drawing left.
            frame.SetPixel(x, y, Color(pixel[order[0]], pixel[order[1]], pixel[order[2]], 255));
        }
    }
    return frame;
}

} // namespace lorvane
