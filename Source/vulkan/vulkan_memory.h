#pragma once

#include "block_allocator.h"

#include <vulkan/vulkan.h>

#include <memory>

namespace lorvane {

// A buffer bound at an offset of a shared block.
struct VulkanBuffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    DeviceAllocation allocation;
    VkDeviceSize size = 0;
};

// An image bound at an offset of a shared block.
struct VulkanImage {
    VkImage image = VK_NULL_HANDLE;
    DeviceAllocation allocation;
};

// Buffers and images of one device, placed in blocks of device memory. Host-visible memory is
// mapped once per block, so every host-visible allocation carries its pointer.
class VulkanMemory {
public:
    // No Vulkan call until Initialize.
    VulkanMemory() = default;
    ~VulkanMemory();
    VulkanMemory(const VulkanMemory&) = delete;
    VulkanMemory& operator=(const VulkanMemory&) = delete;

    void Initialize(VkPhysicalDevice physicalDevice, VkDevice device);
    // Returns every block to the device; harmless when repeated.
    void Shutdown();

    // Throws "failed to create vertex buffer!" (for every kind of buffer), or the allocator's
    // message naming the sizes; nothing is left behind when it throws.
    VulkanBuffer CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage,
                              VkMemoryPropertyFlags properties);
    // Throws "failed to create image!" or the allocator's message; nothing is left behind.
    VulkanImage CreateImage(const VkImageCreateInfo& info, VkMemoryPropertyFlags properties);
    // Harmless for empty handles; resets them.
    void Destroy(VulkanBuffer& buffer);
    void Destroy(VulkanImage& image);

    // An exclusive, optimal-tiling 2D image starting in the undefined layout.
    static VkImageCreateInfo Image2D(VkExtent2D extent, uint32_t mipLevels,
                                     VkSampleCountFlagBits samples, VkFormat format,
                                     VkImageUsageFlags usage);
    // Memory of its own for one resource, outside the blocks, for callers that free it with
    // vkFreeMemory. Throws "failed to find suitable memory type!" or `message`.
    VkDeviceMemory AllocateDedicated(const VkMemoryRequirements& requirements,
                                     VkMemoryPropertyFlags properties, const char* message) const;

    // Throws "failed to find suitable memory type!".
    uint32_t FindMemoryType(uint32_t typeFilter, VkMemoryPropertyFlags properties) const;
    // Device-memory blocks held now.
    size_t BlockCount() const;

private:
    VkDevice mDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties mProperties{};
    std::unique_ptr<BlockAllocator> mAllocator;
};

} // namespace lorvane
