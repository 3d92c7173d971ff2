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
// Sets, and descriptors of each kind, that one shared pool holds.
constexpr uint32_t kSetsPerPool = 1024;
constexpr uint32_t kUniformsPerPool = 2 * kSetsPerPool;
constexpr uint32_t kImageSamplersPerPool = 2 * kSetsPerPool;

VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

void VulkanUniformRing::Initialize(VulkanMemory& memory, VulkanFrameRing& frames,
                                   VkDeviceSize offsetAlignment) {
    mMemory = &memory;
    mFrames = &frames;
    mAlignment = std::max<VkDeviceSize>(offsetAlignment, 16);
    for (Slot& slot : mSlots) {
        slot.buffer =
            mMemory->CreateBuffer(kInitialCapacity, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kUniformMemory);
        slot.head = 0;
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
    VulkanBuffer old = slot.buffer;
    VulkanMemory* memory = mMemory;
    mFrames->Defer([memory, old]() mutable { memory->Destroy(old); });
    slot.buffer = grown;
    slot.head = 0;
    ++slot.generation;
}

void VulkanDescriptorAllocator::Shutdown() {
    for (const Pool& pool : mPools) {
        vkDestroyDescriptorPool(mDevice, pool.pool, nullptr);
    }
    mPools.clear();
}

bool VulkanDescriptorAllocator::HasRoom(const Pool& pool, Shape shape) const {
    return pool.sets < kSetsPerPool &&
           pool.uniformBuffers + shape.uniformBuffers <= kUniformsPerPool &&
           pool.imageSamplers + shape.imageSamplers <= kImageSamplersPerPool;
}

void VulkanDescriptorAllocator::NewPool() {
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, kUniformsPerPool},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, kImageSamplersPerPool},
    };
    VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    // Drawables come and go one at a time.
    poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    poolInfo.poolSizeCount = 2;
    poolInfo.pPoolSizes = sizes;
    poolInfo.maxSets = kSetsPerPool;
    Pool pool;
    if (vkCreateDescriptorPool(mDevice, &poolInfo, nullptr, &pool.pool) != VK_SUCCESS) {
        throw std::runtime_error("failed to create descriptor pool!");
    }
    mPools.push_back(pool);
}

VulkanDescriptorAllocator::Set VulkanDescriptorAllocator::Allocate(VkDescriptorSetLayout layout,
                                                                   Shape shape) {
    if (shape.uniformBuffers > kUniformsPerPool || shape.imageSamplers > kImageSamplersPerPool) {
        throw std::runtime_error("failed to allocate descriptor sets! Error: " +
                                 std::to_string(static_cast<int>(VK_ERROR_OUT_OF_POOL_MEMORY)));
    }
    Set result;
    result.shape = shape;
    result.pool = mPools.size();
    // Newest first: older pools only have room where drawables left.
    for (size_t i = mPools.size(); i-- > 0;) {
        if (HasRoom(mPools[i], shape)) {
            result.pool = i;
            break;
        }
    }
    if (result.pool == mPools.size()) {
        NewPool();
    }
    Pool& pool = mPools[result.pool];
    VkDescriptorSetAllocateInfo allocInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocInfo.descriptorPool = pool.pool;
    allocInfo.descriptorSetCount = 1;
    allocInfo.pSetLayouts = &layout;
    const VkResult status = vkAllocateDescriptorSets(mDevice, &allocInfo, &result.set);
    if (status != VK_SUCCESS) {
        throw std::runtime_error("failed to allocate descriptor sets! Error: " +
                                 std::to_string(static_cast<int>(status)));
    }
    ++pool.sets;
    pool.uniformBuffers += shape.uniformBuffers;
    pool.imageSamplers += shape.imageSamplers;
    return result;
}

void VulkanDescriptorAllocator::Free(const Set& set) {
    if (set.set == VK_NULL_HANDLE || set.pool >= mPools.size()) {
        return;
    }
    Pool& pool = mPools[set.pool];
    vkFreeDescriptorSets(mDevice, pool.pool, 1, &set.set);
    --pool.sets;
    pool.uniformBuffers -= set.shape.uniformBuffers;
    pool.imageSamplers -= set.shape.imageSamplers;
}

} // namespace lorvane
