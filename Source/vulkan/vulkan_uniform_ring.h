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
    VkDeviceSize Capacity(size_t slot) const { return mSlots[slot].buffer.size; }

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

// Descriptor sets for every drawable from shared pools, which grow by another pool when full.
class VulkanDescriptorAllocator {
public:
    // What a set takes from its pool.
    struct Shape {
        uint32_t uniformBuffers = 0;
        uint32_t imageSamplers = 0;
    };
    struct Set {
        VkDescriptorSet set = VK_NULL_HANDLE;
        size_t pool = 0;
        Shape shape;
    };

    VulkanDescriptorAllocator() = default;
    VulkanDescriptorAllocator(const VulkanDescriptorAllocator&) = delete;
    VulkanDescriptorAllocator& operator=(const VulkanDescriptorAllocator&) = delete;

    void Initialize(VkDevice device) { mDevice = device; }
    // Destroys every pool, and every set with them.
    void Shutdown();

    // Throws "failed to allocate descriptor sets! Error: N" or "failed to create descriptor
    // pool!". A pool is only asked for what it still has room for (Vulkan 1.0 leaves a request
    // beyond a pool's room undefined).
    Set Allocate(VkDescriptorSetLayout layout, Shape shape);
    // Frees at once: the caller defers it until no frame uses the set.
    void Free(const Set& set);
    size_t PoolCount() const { return mPools.size(); }

private:
    struct Pool {
        VkDescriptorPool pool = VK_NULL_HANDLE;
        uint32_t sets = 0;
        uint32_t uniformBuffers = 0;
        uint32_t imageSamplers = 0;
    };

    bool HasRoom(const Pool& pool, Shape shape) const;
    void NewPool();

    VkDevice mDevice = VK_NULL_HANDLE;
    std::vector<Pool> mPools;
};

} // namespace lorvane
