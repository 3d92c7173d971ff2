#pragma once

#include "vulkan_memory.h"

#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>

namespace lorvane {

class VulkanRenderer;

// Host-visible, host-coherent memory per frame in flight, mapped once and grown geometrically:
// data written on the CPU every frame reaches the GPU without staging copies, waits or
// per-frame allocations.
class VulkanStreamBuffer {
public:
    // No GPU work until the first Reserve.
    VulkanStreamBuffer(VulkanRenderer* renderer, VkBufferUsageFlags usage);
    // Releases nothing: the owner calls Release while the device exists.
    ~VulkanStreamBuffer() = default;
    VulkanStreamBuffer(const VulkanStreamBuffer&) = delete;
    VulkanStreamBuffer& operator=(const VulkanStreamBuffer&) = delete;

    // The current frame slot's mapped memory, at least `bytes` long. A slot too small is
    // replaced by one at least twice as large; the old one is destroyed once no frame in flight
    // reads it (a draw of this very frame may). `grew` says whether the returned memory is new
    // (its earlier contents are gone). Throws the memory's messages.
    void* Reserve(VkDeviceSize bytes, bool& grew);
    // The current slot's buffer; null before its first Reserve.
    VkBuffer CurrentBuffer() const;
    VkDeviceSize CurrentCapacity() const;
    // Releases every slot's buffer once no frame in flight reads it; harmless when repeated.
    void Release();

private:
    struct Slot {
        VulkanBuffer buffer;
        VkDeviceSize capacity = 0;
    };

    void ReleaseSlot(Slot& slot);

    VulkanRenderer* mRenderer = nullptr;
    VkBufferUsageFlags mUsage = 0;
    // Two frames in flight (MAX_FRAMES_IN_FLIGHT), without pulling in the renderer's header.
    std::array<Slot, 2> mSlots{};
};

} // namespace lorvane
