/*
 * Gives each frame in flight its own mapped buffer in host-visible, host-coherent memory, picked
 * by the renderer's current frame. Reserve reuses the slot's mapping when it is large enough.
 * Otherwise it replaces the buffer with a larger one and sets grew, because CurrentBuffer then
 * returns a new handle. Release frees both slots.
 */
#include "vulkan_stream_buffer.h"

#include "vulkan_renderer.h"

#include <algorithm>
#include <stdexcept>

namespace lorvane {

namespace {

// Small enough not to matter, large enough that tiny batches do not regrow every few sprites.
constexpr VkDeviceSize kSmallestCapacity = 4096;

static_assert(MAX_FRAMES_IN_FLIGHT == 2, "one stream slot per frame in flight");

} // namespace

VulkanStreamBuffer::VulkanStreamBuffer(VulkanRenderer* renderer, VkBufferUsageFlags usage)
    : mRenderer(renderer), mUsage(usage) {}

void* VulkanStreamBuffer::Reserve(VkDeviceSize bytes, bool& grew) {
    Slot& slot = mSlots[mRenderer->GetCurrentFrame()];
    grew = false;
    if (slot.capacity >= bytes && slot.mapped != nullptr) {
        return slot.mapped;
    }
    // Holding 4096 and asked for 5000 gives max(5000, 8192, 4096) = 8192; an empty slot asked for
    // 100 gets 4096.
    const VkDeviceSize capacity = std::max({bytes, slot.capacity * 2, kSmallestCapacity});
    // Nothing is copied across, so bytes written earlier in this frame are gone after growth.
    ReleaseSlot(slot);
    mRenderer->CreateBuffer(capacity, mUsage,
                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                            slot.buffer, slot.memory);
    if (vkMapMemory(mRenderer->GetLogicalDevice(), slot.memory, 0, VK_WHOLE_SIZE, 0,
                    &slot.mapped) != VK_SUCCESS) {
        // The slot is left empty, not holding unmapped memory.
        ReleaseSlot(slot);
        throw std::runtime_error("failed to map stream buffer memory!");
    }
    slot.capacity = capacity;
    grew = true;
    return slot.mapped;
}

VkBuffer VulkanStreamBuffer::CurrentBuffer() const {
    return mSlots[mRenderer->GetCurrentFrame()].buffer;
}

VkDeviceSize VulkanStreamBuffer::CurrentCapacity() const {
    return mSlots[mRenderer->GetCurrentFrame()].capacity;
}

void VulkanStreamBuffer::Release() {
    for (Slot& slot : mSlots) {
        ReleaseSlot(slot);
    }
}

void VulkanStreamBuffer::ReleaseSlot(Slot& slot) {
    VkDevice device = mRenderer->GetLogicalDevice();
    if (slot.buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(device, slot.buffer, nullptr);
    }
    // Freeing mapped memory unmaps it.
    if (slot.memory != VK_NULL_HANDLE) {
        vkFreeMemory(device, slot.memory, nullptr);
    }
    slot = Slot{};
}

} // namespace lorvane
