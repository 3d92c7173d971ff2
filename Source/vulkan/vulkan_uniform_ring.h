#pragma once

#include "vulkan_memory.h"

#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace lorvane {

class VulkanFrameRing;

// Per-drawable uniform data of each frame, written in order into one host-visible buffer per
// frame in flight and read through dynamic offsets. A frame that needs more than its buffer
// holds moves to one twice as large; the old one is destroyed once no frame uses it, and the
// generation tells descriptor sets naming it that they must be written again.
class VulkanUniformRing {
public:
    static constexpr VkDeviceSize kInitialCapacity = VkDeviceSize{256} << 10;

    VulkanUniformRing() = default;
    VulkanUniformRing(const VulkanUniformRing&) = delete;
    VulkanUniformRing& operator=(const VulkanUniformRing&) = delete;

    // Makes each slot's first buffer. Throws the memory's messages.
    void Initialize(VulkanMemory& memory, VulkanFrameRing& frames, VkDeviceSize offsetAlignment);
    void Shutdown();

    // The slot starts a new frame: its earlier contents are no longer read.
    void BeginFrame(size_t slot) { mSlots[slot].head = 0; }
    // Copies `size` bytes into the current slot; returns their offset in Buffer(slot).
    uint32_t Push(size_t slot, const void* data, size_t size);

    VkBuffer Buffer(size_t slot) const { return mSlots[slot].buffer.buffer; }
    // Changes whenever the slot's buffer is replaced.
    uint64_t Generation(size_t slot) const { return mSlots[slot].generation; }

private:
    struct Slot {
        VulkanBuffer buffer;
        VkDeviceSize head = 0;
        uint64_t generation = 0;
    };

    void Grow(Slot& slot, VkDeviceSize atLeast);

    VulkanMemory* mMemory = nullptr;
    VulkanFrameRing* mFrames = nullptr;
    VkDeviceSize mAlignment = 256;
    std::array<Slot, 2> mSlots{};
};

} // namespace lorvane
