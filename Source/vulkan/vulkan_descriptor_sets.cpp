/*
 * Manages descriptor sets in two layers. VulkanDescriptorAllocator grows a list of fixed-capacity
 * pools and tracks how many sets and descriptors each holds, so a set goes to the newest pool with
 * room and a new pool is made only when none has any. VulkanSharedSets shares sets among users
 * with equal keys: each entry holds one set per frame slot, counts its users and rewrites a slot's
 * set when the uniform ring reports a different generation for that slot. Sets that a frame in
 * flight may still bind go to the frame ring's deferred work rather than being freed at once.
 */
#include "vulkan_descriptor_sets.h"

#include "vulkan_frame_ring.h"
#include "vulkan_uniform_ring.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <tuple>

namespace lorvane {

namespace {

// Sets, and descriptors of each kind, that one shared pool holds.
constexpr uint32_t kSetsPerPool = 1024;
// Room for two uniform blocks and two samplers per set on average: 2048 of each per 1024 sets.
constexpr uint32_t kUniformsPerPool = 2 * kSetsPerPool;
constexpr uint32_t kImageSamplersPerPool = 2 * kSetsPerPool;

} // namespace

void VulkanDescriptorAllocator::Shutdown() {
    for (const Pool& pool : mPools) {
        vkDestroyDescriptorPool(mDevice, pool.pool, nullptr);
    }
    mPools.clear();
}

bool VulkanDescriptorAllocator::HasRoom(const Pool& pool, Shape shape) const {
    // All three limits must hold. A pool with 1023 sets and 2047 uniforms in use refuses a shape
    // of 3 uniforms, since 2047 + 3 exceeds 2048, even though it has a free set.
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
    // A shape larger than a whole pool could never fit even a fresh one, so it fails up front with
    // the out-of-pool-memory code, in the same message format as a failed allocation.
    if (shape.uniformBuffers > kUniformsPerPool || shape.imageSamplers > kImageSamplersPerPool) {
        throw std::runtime_error("failed to allocate descriptor sets! Error: " +
                                 std::to_string(static_cast<int>(VK_ERROR_OUT_OF_POOL_MEMORY)));
    }
    Set result;
    result.shape = shape;
    // mPools.size() marks that no pool was found; NewPool then appends a pool, which makes that
    // same index valid.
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
    // Counts change only after a successful allocation, so a throw leaves the pool's totals
    // unchanged.
    ++pool.sets;
    pool.uniformBuffers += shape.uniformBuffers;
    pool.imageSamplers += shape.imageSamplers;
    return result;
}

void VulkanDescriptorAllocator::Free(const Set& set) {
    // A null set or a pool index past the end is ignored. After Shutdown clears the pools,
    // deferred frees from released users land here and do nothing.
    if (set.set == VK_NULL_HANDLE || set.pool >= mPools.size()) {
        return;
    }
    Pool& pool = mPools[set.pool];
    vkFreeDescriptorSets(mDevice, pool.pool, 1, &set.set);
    --pool.sets;
    pool.uniformBuffers -= set.shape.uniformBuffers;
    pool.imageSamplers -= set.shape.imageSamplers;
}

bool VulkanSharedSets::Key::operator<(const Key& other) const {
    // Compares the scalar fields first, then the images lexicographically by sampler, view and
    // layout, giving the strict ordering the map needs. With equal scalars, one image sorts before
    // that same image followed by a second.
    if (std::tie(layout, transformationSize, parameterSize, lightingSize) !=
        std::tie(other.layout, other.transformationSize, other.parameterSize, other.lightingSize)) {
        return std::tie(layout, transformationSize, parameterSize, lightingSize) <
               std::tie(other.layout, other.transformationSize, other.parameterSize,
                        other.lightingSize);
    }
    auto asTuple = [](const VkDescriptorImageInfo& info) {
        return std::tie(info.sampler, info.imageView, info.imageLayout);
    };
    return std::lexicographical_compare(
        images.begin(), images.end(), other.images.begin(), other.images.end(),
        [&](const VkDescriptorImageInfo& a, const VkDescriptorImageInfo& b) {
            return asTuple(a) < asTuple(b);
        });
}

void VulkanSharedSets::Initialize(VkDevice device, VulkanDescriptorAllocator& allocator,
                                  VulkanUniformRing& uniforms, VulkanFrameRing& frames) {
    // Entries left over from before Shutdown are dropped here, since their sets went with the old
    // pools.
    mEntries.clear();
    mDevice = device;
    mAllocator = &allocator;
    mUniforms = &uniforms;
    mFrames = &frames;
}

void VulkanSharedSets::Shutdown() {
    // Entries stay until the next Initialize: drawables released after the renderer still give
    // theirs back. Their sets went with the pools.
    mDevice = VK_NULL_HANDLE;
}

VulkanSharedSets::Entry* VulkanSharedSets::Acquire(const Key& key) {
    auto found = mEntries.find(key);
    if (found == mEntries.end()) {
        auto entry = std::make_unique<Entry>();
        entry->key = key;
        // Always one transformation block, plus one each for a nonzero parameter size and a
        // nonzero lighting size; parameter 64 and lighting 0 give 2 blocks.
        const uint32_t uniformBlocks =
            1u + (key.parameterSize > 0 ? 1u : 0u) + (key.lightingSize > 0 ? 1u : 0u);
        const VulkanDescriptorAllocator::Shape shape{uniformBlocks,
                                                     static_cast<uint32_t>(key.images.size())};
        try {
            for (size_t slot = 0; slot < entry->sets.size(); ++slot) {
                entry->sets[slot].set = mAllocator->Allocate(key.layout, shape);
                Write(*entry, slot);
            }
        } catch (...) {
            // Freed at once rather than deferred, since no frame has bound these sets yet; the
            // exception then propagates and no entry is added.
            for (const FrameSet& frameSet : entry->sets) {
                mAllocator->Free(frameSet.set);
            }
            throw;
        }
        found = mEntries.emplace(key, std::move(entry)).first;
    }
    // New and found entries alike gain a user here, which Release balances.
    ++found->second->users;
    return found->second.get();
}

void VulkanSharedSets::Release(Entry* entry) {
    // Only the last user's release frees anything; the entry pointer is invalid once this erases
    // it.
    if (entry == nullptr || --entry->users > 0) {
        return;
    }
    const auto found = mEntries.find(entry->key);
    for (const FrameSet& frameSet : entry->sets) {
        FreeLater(frameSet.set);
    }
    mEntries.erase(found);
}

VkDescriptorSet VulkanSharedSets::Current(Entry* entry) {
    const size_t slot = mFrames->Slot();
    FrameSet& frameSet = entry->sets[slot];
    // The serial of the frame now being recorded, one past the last submitted.
    const uint64_t frame = mFrames->SubmittedSerial() + 1;
    // A generation different from the one stored by the last Write means the set may name an
    // outdated buffer of the uniform ring, so it is rewritten before use.
    if (frameSet.generation != mUniforms->Generation(slot)) {
        if (frameSet.boundInFrame == frame) {
            // This frame's commands already use the set: it may not change under them.
            FreeLater(frameSet.set);
            frameSet.set = mAllocator->Allocate(entry->key.layout, frameSet.set.shape);
        }
        Write(*entry, slot);
    }
    frameSet.boundInFrame = frame;
    return frameSet.set.set;
}

void VulkanSharedSets::ReplaceImageView(VkImageView oldView, VkImageView newView) {
    // Taken out first: the view is part of the key, so each goes back under its new key.
    std::vector<std::unique_ptr<Entry>> moved;
    // Erasing through the returned iterator keeps the walk valid while entries are removed.
    for (auto it = mEntries.begin(); it != mEntries.end();) {
        const std::vector<VkDescriptorImageInfo>& images = it->first.images;
        if (std::none_of(images.begin(), images.end(), [&](const VkDescriptorImageInfo& image) {
                return image.imageView == oldView;
            })) {
            ++it;
            continue;
        }
        moved.push_back(std::move(it->second));
        it = mEntries.erase(it);
    }
    for (std::unique_ptr<Entry>& entry : moved) {
        for (VkDescriptorImageInfo& image : entry->key.images) {
            if (image.imageView == oldView) {
                image.imageView = newView;
            }
        }
        Entry& replaced = *entry;
        mEntries.emplace(replaced.key, std::move(entry));
        for (size_t slot = 0; slot < replaced.sets.size(); ++slot) {
            FrameSet& frameSet = replaced.sets[slot];
            // A frame in flight may still bind the old set.
            const VulkanDescriptorAllocator::Set old = frameSet.set;
            frameSet.set = mAllocator->Allocate(replaced.key.layout, old.shape);
            FreeLater(old);
            Write(replaced, slot);
            // Zero marks the fresh set as unbound in any frame, so Current may update it in place.
            frameSet.boundInFrame = 0;
        }
    }
}

void VulkanSharedSets::FreeLater(const VulkanDescriptorAllocator::Set& set) {
    // Frames in flight may still bind it.
    VulkanDescriptorAllocator* allocator = mAllocator;
    // Captures the allocator pointer and the set by value, so the deferred call does not reach
    // back into this object.
    mFrames->Defer([allocator, set] { allocator->Free(set); });
}

void VulkanSharedSets::Write(Entry& entry, size_t slot) {
    FrameSet& frameSet = entry.sets[slot];
    const Key& key = entry.key;
    // Offsets come with each draw; the descriptors name the slot's buffer and block sizes.
    const VkDescriptorBufferInfo transformationInfo{mUniforms->Buffer(slot), 0,
                                                    key.transformationSize};
    const VkDescriptorBufferInfo parameterInfo{mUniforms->Buffer(slot), 0, key.parameterSize};
    const VkDescriptorBufferInfo lightingInfo{mUniforms->Buffer(slot), 0, key.lightingSize};
    std::vector<VkWriteDescriptorSet> writes;
    writes.reserve(3 + key.images.size());
    // Bindings follow the key: transformation at 0, then parameter and lighting only when their
    // sizes are nonzero, then one binding per image. Parameter 0, lighting 32 and two images give
    // bindings 0, 1, 2 and 3.
    uint32_t binding = 0;

    VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    write.dstSet = frameSet.set.set;
    write.dstArrayElement = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    write.dstBinding = binding++;
    write.pBufferInfo = &transformationInfo;
    writes.push_back(write);
    if (key.parameterSize > 0) {
        write.dstBinding = binding++;
        write.pBufferInfo = &parameterInfo;
        writes.push_back(write);
    }
    if (key.lightingSize > 0) {
        write.dstBinding = binding++;
        write.pBufferInfo = &lightingInfo;
        writes.push_back(write);
    }
    write.pBufferInfo = nullptr;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    for (const VkDescriptorImageInfo& imageInfo : key.images) {
        write.dstBinding = binding++;
        write.pImageInfo = &imageInfo;
        writes.push_back(write);
    }
    vkUpdateDescriptorSets(mDevice, static_cast<uint32_t>(writes.size()), writes.data(), 0,
                           nullptr);
    // Storing the generation lets Current skip rewriting until the uniform ring reports a
    // different one.
    frameSet.generation = mUniforms->Generation(slot);
}

} // namespace lorvane
