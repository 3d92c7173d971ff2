/*
 * Implements the per-frame uniform ring. Initialize makes one host-visible, host-coherent buffer
 * per slot. Push appends aligned blocks through the mapped pointer and returns each block's
 * offset. When a block does not fit, Grow swaps in a larger buffer and hands the old one to the
 * frame ring to be destroyed later.
 */
#include "vulkan_uniform_ring.h"

#include "vulkan_frame_ring.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace lorvane {

static_assert(MAX_FRAMES_IN_FLIGHT == 2, "one uniform buffer per frame in flight");

namespace {

constexpr VkMemoryPropertyFlags kUniformMemory =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
    // Rounds up to a multiple of alignment. For example, head 100 with alignment 64 gives (100 +
    // 63) / 64 * 64 = 128.
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

void VulkanUniformRing::Initialize(VulkanMemory& memory, VulkanFrameRing& frames,
                                   VkDeviceSize offsetAlignment) {
    mMemory = &memory;
    mFrames = &frames;
    // Offsets stay at least 16-byte aligned even when the device reports a smaller uniform offset
    // alignment.
    mAlignment = std::max<VkDeviceSize>(offsetAlignment, 16);
    for (Slot& slot : mSlots) {
        slot.buffer = mMemory->CreateBuffer(kInitialCapacity, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                                            kUniformMemory);
        slot.head = 0;
        // Initialize also bumps the generation, so sets written against a buffer from an earlier
        // Initialize read as stale.
        ++slot.generation;
    }
}

void VulkanUniformRing::Shutdown() {
    if (mMemory == nullptr) {
        return;
    }
    for (Slot& slot : mSlots) {
        mMemory->Destroy(slot.buffer);
        slot.head = 0;
    }
}

uint32_t VulkanUniformRing::Push(size_t slotIndex, const void* data, size_t size) {
    Slot& slot = mSlots[slotIndex];
    const VkDeviceSize offset = AlignUp(slot.head, mAlignment);
    // After Grow the head is 0 and the capacity is at least offset + size, so the recursive Push
    // fits at offset 0 and recurses only once.
    if (offset + size > slot.buffer.size) {
        Grow(slot, offset + size);
        return Push(slotIndex, data, size);
    }
    std::memcpy(static_cast<char*>(slot.buffer.allocation.mapped) + offset, data, size);
    slot.head = offset + size;
    return static_cast<uint32_t>(offset);
}

void VulkanUniformRing::Grow(Slot& slot, VkDeviceSize atLeast) {
    // Draws already recorded this frame still read the old buffer: it goes with their frame.
    // The new one starts empty, so later draws of the frame land at its beginning.
    const VkDeviceSize capacity = std::max(atLeast, slot.buffer.size * 2);
    VulkanBuffer grown =
        mMemory->CreateBuffer(capacity, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kUniformMemory);
    mFrames->DestroyLater(*mMemory, slot.buffer);
    slot.buffer = grown;
    slot.head = 0;
    ++slot.generation;
}

} // namespace lorvane
