#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace lorvane {

// First-fit ranges inside one block of device memory; free neighbours merge again.
class BlockRanges {
public:
    explicit BlockRanges(VkDeviceSize size);

    // The offset of `size` bytes aligned to `alignment` (a power of two), if they fit.
    std::optional<VkDeviceSize> Allocate(VkDeviceSize size, VkDeviceSize alignment);
    // Returns a range handed out by Allocate.
    void Free(VkDeviceSize offset, VkDeviceSize size);
    bool IsEmpty() const { return mUsed == 0; }
    VkDeviceSize Size() const { return mSize; }
    VkDeviceSize Used() const { return mUsed; }

private:
    VkDeviceSize mSize = 0;
    VkDeviceSize mUsed = 0;
    // offset -> size of each free range, none adjacent to another.
    std::map<VkDeviceSize, VkDeviceSize> mFree;
};

// Buffers and linear images never share a block with optimal-tiling images, which keeps every
// neighbour pair apart by bufferImageGranularity without tracking it per range.
enum class ResourceTiling { Linear, Optimal };

// One placed resource: a range of a block, and the block's mapping when it is host-visible.
struct DeviceAllocation {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
    VkDeviceSize size = 0;
    // Points at `offset` in the block's persistent mapping; null for memory not host-visible.
    void* mapped = nullptr;
    uint32_t block = UINT32_MAX;

    explicit operator bool() const { return memory != VK_NULL_HANDLE; }
};

// Where blocks come from: vkAllocateMemory (and vkMapMemory for host-visible types) on a
// device, or a stand-in in tests.
struct BlockSource {
    // Allocates `size` bytes of `memoryType`; maps them when the type is host-visible.
    std::function<VkResult(uint32_t memoryType, VkDeviceSize size, VkDeviceMemory& memory,
                           void*& mapped)>
        allocate;
    std::function<void(VkDeviceMemory memory)> free;
};

// Device memory in large blocks per memory type and tiling, resources placed at offsets. A
// request larger than half a block gets a block of its own size; a block is returned to the
// device as soon as nothing lives in it. Not thread-safe: the renderer's thread owns it.
class BlockAllocator {
public:
    static constexpr VkDeviceSize kDefaultBlockSize = VkDeviceSize{64} << 20;

    BlockAllocator(BlockSource source, VkDeviceSize blockSize = kDefaultBlockSize);
    // Frees every block still held.
    ~BlockAllocator();
    BlockAllocator(const BlockAllocator&) = delete;
    BlockAllocator& operator=(const BlockAllocator&) = delete;

    // Throws std::runtime_error naming the sizes when the device has no memory for a new block.
    DeviceAllocation Allocate(const VkMemoryRequirements& requirements, uint32_t memoryType,
                              ResourceTiling tiling);
    // Harmless for an empty allocation; resets it.
    void Free(DeviceAllocation& allocation);
    // Frees every block; allocations still out become dangling.
    void Clear();

    size_t BlockCount() const;
    VkDeviceSize BytesHeld() const;

private:
    struct Block {
        VkDeviceMemory memory = VK_NULL_HANDLE;
        void* mapped = nullptr;
        uint32_t memoryType = 0;
        ResourceTiling tiling = ResourceTiling::Linear;
        BlockRanges ranges{0};
    };

    uint32_t NewBlock(uint32_t memoryType, ResourceTiling tiling, VkDeviceSize size);

    BlockSource mSource;
    VkDeviceSize mBlockSize = kDefaultBlockSize;
    // Freed blocks leave a null entry, so the indices allocations hold stay valid.
    std::vector<std::unique_ptr<Block>> mBlocks;
};

} // namespace lorvane
