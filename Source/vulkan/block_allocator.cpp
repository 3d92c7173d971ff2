/*
 * Hands out ranges of device memory taken from a BlockSource in blocks. Each block's BlockRanges
 * keeps its free ranges in a map keyed by offset: Allocate carves out the first one that fits, and
 * Free puts the range back and merges it with its free neighbours. Every DeviceAllocation carries
 * the index of its block. Free uses that index to reach the block, gives the block back to the
 * source once nothing is left in it, and leaves a null slot that NewBlock fills before it appends
 * a new one. Only blocks of the configured size are shared; larger requests get a block of exactly
 * their own size.
 */
#include "block_allocator.h"

#include <stdexcept>
#include <string>

namespace lorvane {

namespace {

// Rounds up by masking, which works only for a power-of-two alignment: value 70 with alignment 64
// gives (70 + 63) & ~63 = 128. An alignment of 0 or 1 leaves the value as it is.
VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) & ~(alignment - 1);
}

} // namespace

// A size of zero leaves no free range, so every Allocate fails; the placeholder ranges{0} of a new
// Block stays like this until NewBlock replaces it.
BlockRanges::BlockRanges(VkDeviceSize size) : mSize(size) {
    if (size > 0) {
        mFree.emplace(0, size);
    }
}

std::optional<VkDeviceSize> BlockRanges::Allocate(VkDeviceSize size, VkDeviceSize alignment) {
    if (size == 0) {
        return std::nullopt;
    }
    // The map is ordered by offset, so the lowest range that fits wins. For example, free {offset
    // 100, size 200}, with 64 bytes at alignment 64, gives offset 128 and leaves {100, 28} and
    // {192, 108} free.
    for (auto range = mFree.begin(); range != mFree.end(); ++range) {
        const VkDeviceSize start = range->first;
        const VkDeviceSize end = start + range->second;
        const VkDeviceSize offset = AlignUp(start, alignment);
        // Testing offset >= end first keeps end - offset from wrapping below zero.
        if (offset >= end || end - offset < size) {
            continue;
        }
        // Erased before the emplaces because the gap keeps the same key `start`, which emplace
        // would refuse while the old entry is there.
        mFree.erase(range);
        // The alignment gap before and the rest after stay free.
        if (offset > start) {
            mFree.emplace(start, offset - start);
        }
        if (offset + size < end) {
            mFree.emplace(offset + size, end - offset - size);
        }
        mUsed += size;
        return offset;
    }
    return std::nullopt;
}

// Keeps free ranges from touching. With {0,64} and {128,64} free, Free(64, 64) first joins the
// next range to make {64,128}, and then the previous range takes it in, leaving {0,192}.
void BlockRanges::Free(VkDeviceSize offset, VkDeviceSize size) {
    mUsed -= size;
    auto inserted = mFree.emplace(offset, size).first;
    auto next = std::next(inserted);
    if (next != mFree.end() && inserted->first + inserted->second == next->first) {
        inserted->second += next->second;
        mFree.erase(next);
    }
    // The next range is merged first because merging into the previous one erases `inserted`.
    if (inserted != mFree.begin()) {
        auto previous = std::prev(inserted);
        if (previous->first + previous->second == inserted->first) {
            previous->second += inserted->second;
            mFree.erase(inserted);
        }
    }
}

BlockAllocator::BlockAllocator(BlockSource source, VkDeviceSize blockSize)
    : mSource(std::move(source)), mBlockSize(blockSize) {}

BlockAllocator::~BlockAllocator() {
    Clear();
}

DeviceAllocation BlockAllocator::Allocate(const VkMemoryRequirements& requirements,
                                          uint32_t memoryType, ResourceTiling tiling) {
    const VkDeviceSize alignment = requirements.alignment == 0 ? 1 : requirements.alignment;
    // With the default 64 MiB block, any request over 32 MiB gets a block of its own size.
    const bool ownBlock = requirements.size > mBlockSize / 2;
    uint32_t index = UINT32_MAX;
    std::optional<VkDeviceSize> offset;
    if (!ownBlock) {
        // The search stops at the first matching block where the range fits. `index` may be left
        // pointing at a block that had no room, but a new block then overwrites it.
        for (uint32_t i = 0; i < mBlocks.size() && !offset; ++i) {
            Block* block = mBlocks[i].get();
            if (block != nullptr && block->memoryType == memoryType && block->tiling == tiling &&
                block->ranges.Size() == mBlockSize) {
                offset = block->ranges.Allocate(requirements.size, alignment);
                index = i;
            }
        }
    }
    if (!offset) {
        index = NewBlock(memoryType, tiling, ownBlock ? requirements.size : mBlockSize);
        // A new block starts free at offset 0, which is aligned for any alignment, so a nonzero
        // request fits.
        offset = mBlocks[index]->ranges.Allocate(requirements.size, alignment);
    }

    const Block& block = *mBlocks[index];
    DeviceAllocation allocation;
    allocation.memory = block.memory;
    allocation.offset = *offset;
    allocation.size = requirements.size;
    allocation.mapped =
        block.mapped != nullptr ? static_cast<char*>(block.mapped) + *offset : nullptr;
    // Free finds the block through this index, which stays valid because freed slots stay null.
    allocation.block = index;
    return allocation;
}

uint32_t BlockAllocator::NewBlock(uint32_t memoryType, ResourceTiling tiling, VkDeviceSize size) {
    auto block = std::make_unique<Block>();
    block->memoryType = memoryType;
    block->tiling = tiling;
    block->ranges = BlockRanges(size);
    const VkResult result = mSource.allocate(memoryType, size, block->memory, block->mapped);
    if (result != VK_SUCCESS) {
        // The temporary block is destroyed as the exception leaves, so nothing is added to
        // mBlocks.
        throw std::runtime_error("failed to allocate a block of " + std::to_string(size) +
                                 " bytes of device memory (memory type " +
                                 std::to_string(memoryType) + ", " + std::to_string(BytesHeld()) +
                                 " bytes already held in " + std::to_string(BlockCount()) +
                                 " blocks; VkResult " + std::to_string(static_cast<int>(result)) +
                                 "): free textures or meshes, or use smaller ones");
    }
    // The first null slot left by a freed block is reused; otherwise the block is appended.
    for (uint32_t i = 0; i < mBlocks.size(); ++i) {
        if (!mBlocks[i]) {
            mBlocks[i] = std::move(block);
            return i;
        }
    }
    mBlocks.push_back(std::move(block));
    return static_cast<uint32_t>(mBlocks.size() - 1);
}

void BlockAllocator::Free(DeviceAllocation& allocation) {
    // An empty allocation, an index out of range or a block already freed only resets the
    // allocation.
    if (!allocation || allocation.block >= mBlocks.size() || !mBlocks[allocation.block]) {
        allocation = DeviceAllocation{};
        return;
    }
    std::unique_ptr<Block>& block = mBlocks[allocation.block];
    block->ranges.Free(allocation.offset, allocation.size);
    // The last range has come back, so the whole block goes to the source and its slot turns null.
    if (block->ranges.IsEmpty()) {
        // Freeing mapped memory unmaps it.
        mSource.free(block->memory);
        block.reset();
    }
    allocation = DeviceAllocation{};
}

void BlockAllocator::Clear() {
    for (std::unique_ptr<Block>& block : mBlocks) {
        if (block) {
            mSource.free(block->memory);
        }
    }
    mBlocks.clear();
}

size_t BlockAllocator::BlockCount() const {
    size_t count = 0;
    for (const std::unique_ptr<Block>& block : mBlocks) {
        count += block ? 1 : 0;
    }
    return count;
}

// Adds up the sizes of the blocks held, not the bytes handed out from them.
VkDeviceSize BlockAllocator::BytesHeld() const {
    VkDeviceSize bytes = 0;
    for (const std::unique_ptr<Block>& block : mBlocks) {
        bytes += block ? block->ranges.Size() : 0;
    }
    return bytes;
}

} // namespace lorvane
