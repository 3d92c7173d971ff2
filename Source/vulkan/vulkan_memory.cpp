/*
 * Places the buffers and images of one device in memory handed out by a BlockAllocator, whose
 * blocks come from the allocate and free callbacks that Initialize sets up. Initialize must run
 * before any Create call: it records the device, reads the physical device's memory types and
 * builds the allocator. Each Create call makes the Vulkan object, queries its memory requirements,
 * takes an allocation of a matching memory type and binds the object at that allocation's offset.
 * Destroy undoes both halves and resets the handle struct. AllocateDedicated bypasses the blocks
 * entirely.
 */
#include "vulkan_memory.h"

#include "vulkan_selection.h"

#include <stdexcept>

namespace lorvane {

VulkanMemory::~VulkanMemory() = default;

void VulkanMemory::Initialize(VkPhysicalDevice physicalDevice, VkDevice device) {
    mDevice = device;
    // Cached here so the allocate callback and FindMemoryType can look up a memory type's flags by
    // index without querying the device again.
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &mProperties);
    BlockSource source;
    // The allocator calls this with a memory type index and a block size. The lambda captures
    // this, so it reads mDevice and mProperties at call time, not when it was made.
    source.allocate = [this](uint32_t memoryType, VkDeviceSize size, VkDeviceMemory& memory,
                             void*& mapped) {
        VkMemoryAllocateInfo allocInfo{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        allocInfo.allocationSize = size;
        allocInfo.memoryTypeIndex = memoryType;
        VkResult result = vkAllocateMemory(mDevice, &allocInfo, nullptr, &memory);
        if (result != VK_SUCCESS) {
            return result;
        }
        // Cleared first so a block of memory that is not host-visible reports a null pointer.
        mapped = nullptr;
        if (mProperties.memoryTypes[memoryType].propertyFlags &
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
            // The whole block is mapped once, which lets every allocation inside it carry its own
            // pointer.
            result = vkMapMemory(mDevice, memory, 0, VK_WHOLE_SIZE, 0, &mapped);
            if (result != VK_SUCCESS) {
                // If mapping fails, the block is freed and its handle nulled, so the caller gets
                // the mapping error with no block left behind.
                vkFreeMemory(mDevice, memory, nullptr);
                memory = VK_NULL_HANDLE;
            }
        }
        return result;
    };
    // No unmap is needed: Vulkan implicitly unmaps a memory object when it is freed.
    source.free = [this](VkDeviceMemory memory) { vkFreeMemory(mDevice, memory, nullptr); };
    mAllocator = std::make_unique<BlockAllocator>(std::move(source));
}

void VulkanMemory::Shutdown() {
    // The allocator goes before mDevice is cleared, because its free callback still needs the
    // device.
    mAllocator.reset();
    mDevice = VK_NULL_HANDLE;
}

VkImageCreateInfo VulkanMemory::Image2D(VkExtent2D extent, uint32_t mipLevels,
                                        VkSampleCountFlagBits samples, VkFormat format,
                                        VkImageUsageFlags usage) {
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = VK_IMAGE_TYPE_2D;
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = mipLevels;
    info.arrayLayers = 1;
    info.format = format;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.samples = samples;
    return info;
}

VkDeviceMemory VulkanMemory::AllocateDedicated(const VkMemoryRequirements& requirements,
                                               VkMemoryPropertyFlags properties,
                                               const char* message) const {
    VkMemoryAllocateInfo allocInfo{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    allocInfo.allocationSize = requirements.size;
    // FindMemoryType throws before anything is allocated when no type fits. The caller's message
    // is used only when vkAllocateMemory itself fails.
    allocInfo.memoryTypeIndex = FindMemoryType(requirements.memoryTypeBits, properties);
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (vkAllocateMemory(mDevice, &allocInfo, nullptr, &memory) != VK_SUCCESS) {
        throw std::runtime_error(message);
    }
    return memory;
}

uint32_t VulkanMemory::FindMemoryType(uint32_t typeFilter, VkMemoryPropertyFlags properties) const {
    return VulkanSelection::FindMemoryType(mProperties, typeFilter, properties);
}

size_t VulkanMemory::BlockCount() const {
    // Zero before Initialize and after Shutdown.
    return mAllocator ? mAllocator->BlockCount() : 0;
}

VulkanBuffer VulkanMemory::CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage,
                                        VkMemoryPropertyFlags properties) {
    VkBufferCreateInfo bufferInfo{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    bufferInfo.size = size;
    bufferInfo.usage = usage;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VulkanBuffer result;
    if (vkCreateBuffer(mDevice, &bufferInfo, nullptr, &result.buffer) != VK_SUCCESS) {
        throw std::runtime_error("failed to create vertex buffer!");
    }
    // Any throw from the query, the allocation or the bind lands in the catch. Destroy there
    // destroys the buffer, hands back whatever allocation was recorded, and the exception is
    // rethrown.
    try {
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(mDevice, result.buffer, &requirements);
        // A buffer is always passed to the allocator as a linear resource.
        result.allocation = mAllocator->Allocate(
            requirements, FindMemoryType(requirements.memoryTypeBits, properties),
            ResourceTiling::Linear);
        if (vkBindBufferMemory(mDevice, result.buffer, result.allocation.memory,
                               result.allocation.offset) != VK_SUCCESS) {
            throw std::runtime_error("failed to bind buffer memory!");
        }
    } catch (...) {
        Destroy(result);
        throw;
    }
    // The size is set only on success, and records the requested size rather than
    // requirements.size, which may be larger.
    result.size = size;
    return result;
}

VulkanImage VulkanMemory::CreateImage(const VkImageCreateInfo& info,
                                      VkMemoryPropertyFlags properties) {
    VulkanImage result;
    if (vkCreateImage(mDevice, &info, nullptr, &result.image) != VK_SUCCESS) {
        throw std::runtime_error("failed to create image!");
    }
    try {
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(mDevice, result.image, &requirements);
        // Only VK_IMAGE_TILING_LINEAR counts as linear; every other tiling value is passed as
        // Optimal.
        const ResourceTiling tiling = info.tiling == VK_IMAGE_TILING_LINEAR
                                          ? ResourceTiling::Linear
                                          : ResourceTiling::Optimal;
        result.allocation = mAllocator->Allocate(
            requirements, FindMemoryType(requirements.memoryTypeBits, properties), tiling);
        if (vkBindImageMemory(mDevice, result.image, result.allocation.memory,
                              result.allocation.offset) != VK_SUCCESS) {
            throw std::runtime_error("failed to bind image memory!");
        }
    } catch (...) {
        Destroy(result);
        throw;
    }
    return result;
}

void VulkanMemory::Destroy(VulkanBuffer& buffer) {
    if (buffer.buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(mDevice, buffer.buffer, nullptr);
    }
    // After Shutdown, only the Vulkan handle is destroyed, since there is no allocator left to
    // take the allocation back.
    if (mAllocator) {
        mAllocator->Free(buffer.allocation);
    }
    buffer = VulkanBuffer{};
}

void VulkanMemory::Destroy(VulkanImage& image) {
    if (image.image != VK_NULL_HANDLE) {
        vkDestroyImage(mDevice, image.image, nullptr);
    }
    if (mAllocator) {
        mAllocator->Free(image.allocation);
    }
    image = VulkanImage{};
}

} // namespace lorvane
