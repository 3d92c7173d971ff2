#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace lorvane {

class VulkanFrameRing;
class VulkanUniformRing;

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

// Descriptor sets shared by every drawable that binds the same layout, textures and uniform
// block sizes: one set per frame in flight naming that slot's uniform buffer, the draws telling
// their own blocks apart by dynamic offsets. A set is written again when the uniform ring moves
// to a new buffer, or replaced when the frame being recorded already bound it.
class VulkanSharedSets {
public:
    struct Key {
        VkDescriptorSetLayout layout = VK_NULL_HANDLE;
        VkDeviceSize transformationSize = 0;
        // 0: the layout has no parameter block.
        VkDeviceSize parameterSize = 0;
        // 0: the layout has no lighting block.
        VkDeviceSize lightingSize = 0;
        std::vector<VkDescriptorImageInfo> images;

        bool operator<(const Key& other) const;
    };
    struct Entry;

    VulkanSharedSets() = default;
    VulkanSharedSets(const VulkanSharedSets&) = delete;
    VulkanSharedSets& operator=(const VulkanSharedSets&) = delete;

    void Initialize(VkDevice device, VulkanDescriptorAllocator& allocator,
                    VulkanUniformRing& uniforms, VulkanFrameRing& frames);
    // The device is going: the sets go with the allocator's pools.
    void Shutdown();

    // The entry for `key`, made and written on first use. Throws the allocator's messages.
    Entry* Acquire(const Key& key);
    // The last user's release frees the sets once no frame in flight binds them.
    void Release(Entry* entry);
    // The set to bind in the frame being recorded.
    VkDescriptorSet Current(Entry* entry);
    // Every entry naming oldView names newView from the next frame on, in new sets (the old
    // ones go once no frame in flight binds them); their users keep their entries. Called
    // between frames. Throws the allocator's messages.
    void ReplaceImageView(VkImageView oldView, VkImageView newView);

    struct FrameSet {
        VulkanDescriptorAllocator::Set set;
        // The uniform ring's generation the set was written for.
        uint64_t generation = 0;
        // The frame (submission serial) that last bound it.
        uint64_t boundInFrame = 0;
    };
    struct Entry {
        Key key;
        std::array<FrameSet, 2> sets{};
        int users = 0;
    };

private:
    void Write(Entry& entry, size_t slot);
    void FreeLater(const VulkanDescriptorAllocator::Set& set);

    VkDevice mDevice = VK_NULL_HANDLE;
    VulkanDescriptorAllocator* mAllocator = nullptr;
    VulkanUniformRing* mUniforms = nullptr;
    VulkanFrameRing* mFrames = nullptr;
    std::map<Key, std::unique_ptr<Entry>> mEntries;
};

} // namespace lorvane
