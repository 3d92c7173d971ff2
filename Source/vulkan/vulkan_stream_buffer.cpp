/*
 * Hands out persistently mapped, host-coherent buffers, one per frame in flight, for data
 * rewritten every frame. Reserve picks the current frame's slot and reuses it while it is large
 * enough. Otherwise it defers the old buffer's destruction and allocates a larger one.
 * CurrentBuffer and CurrentCapacity read the same slot, so they match a Reserve made in the same
 * frame.
 */
#include "vulkan_stream_buffer.h"

#include "vulkan_renderer.h"

#include <algorithm>
#include <stdexcept>

namespace lorvane {

namespace {

// Small enough not to matter, large enough that tiny batches do not regrow every few sprites.
constexpr VkDeviceSize kSmallestCapacity = 4096;

// mSlots has a fixed size of 2 in the header, and this check ties that count to the renderer's
// frame count.
static_assert(MAX_FRAMES_IN_FLIGHT == 2, "one stream slot per frame in flight");

} // namespace

VulkanStreamBuffer::VulkanStreamBuffer(VulkanRenderer* renderer, VkBufferUsageFlags usage)
    : mRenderer(renderer), mUsage(usage) {}

void* VulkanStreamBuffer::Reserve(VkDeviceSize bytes, bool& grew) {
    Slot& slot = mSlots[mRenderer->GetCurrentFrame()];
    grew = false;
    // The null-handle test catches a first call for 0 bytes, where a capacity of 0 would otherwise
    // count as enough.
    if (slot.capacity >= bytes && slot.buffer.buffer != VK_NULL_HANDLE) {
        return slot.buffer.allocation.mapped;
    }
    // For example, a capacity of 4096 and a request for 5000 bytes give max(5000, 8192, 4096) =
    // 8192. A first call for 100 bytes gets 4096.
    const VkDeviceSize capacity = std::max({bytes, slot.capacity * 2, kSmallestCapacity});
    // Nothing is copied from the old buffer, which is why `grew` tells the caller to rewrite
    // everything.
    ReleaseSlot(slot);
    slot.buffer = mRenderer->Memory().CreateBuffer(capacity, mUsage,
                                                   VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                       VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    slot.capacity = capacity;
    grew = true;
    return slot.buffer.allocation.mapped;
}

VkBuffer VulkanStreamBuffer::CurrentBuffer() const {
    return mSlots[mRenderer->GetCurrentFrame()].buffer.buffer;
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
    mRenderer->DestroyLater(slot.buffer);
    slot = Slot{};
}

} // namespace lorvane
