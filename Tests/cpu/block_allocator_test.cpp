/*
 * Tests a block-based device memory sub-allocator and its range bookkeeping against a fake device.
 * FakeDevice builds the BlockSource callbacks the allocator calls to get and return blocks; it
 * hands out numbered handles, records every block size it grants and tracks which handles are
 * still live. It can also be made to fail. The tests check first-fit placement in BlockRanges and
 * block sharing by memory type and tiling. They also cover range reuse, dedicated blocks for large
 * requests and the out-of-memory error text. An empty live map at the end of a test shows every
 * block went back.
 */
#include "block_allocator.h"

#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace lorvane {
namespace {

// Hands out fake memory handles and remembers which are live; host-visible for type 1.
struct FakeDevice {
    // Maps each handed-out handle to its block size; free erases the entry, so an empty map means
    // every block was returned.
    std::map<VkDeviceMemory, VkDeviceSize> live;
    // Sizes of every successful allocate, in order and never removed, so its length counts device
    // allocations over the whole test.
    std::vector<VkDeviceSize> allocations;
    // Any value other than VK_SUCCESS makes allocate return it at once, before touching the
    // outputs, the counter or either container.
    VkResult failWith = VK_SUCCESS;
    // Starts at 1 so the first handle is not zero, and increments so each handle is distinct.
    uintptr_t next = 1;
    // Only its address is used, as the base of host-visible memory; tests compare mapped pointers
    // against it plus an offset.
    char mapping[1];

    BlockSource Source() {
        BlockSource source;
        // Both lambdas capture this, so the FakeDevice must outlive any allocator built from the
        // returned source.
        source.allocate = [this](uint32_t memoryType, VkDeviceSize size, VkDeviceMemory& memory,
                                 void*& mapped) {
            if (failWith != VK_SUCCESS) {
                return failWith;
            }
            memory = reinterpret_cast<VkDeviceMemory>(next++);
            // Only memory type 1 yields a mapped pointer, which makes it the one host-visible
            // type.
            mapped = memoryType == 1 ? static_cast<void*>(mapping) : nullptr;
            live[memory] = size;
            allocations.push_back(size);
            return VK_SUCCESS;
        };
        source.free = [this](VkDeviceMemory memory) { live.erase(memory); };
        return source;
    }
};

VkMemoryRequirements Needs(VkDeviceSize size, VkDeviceSize alignment) {
    VkMemoryRequirements requirements{};
    requirements.size = size;
    requirements.alignment = alignment;
    // Every type bit is set, so the memory type index passed to Allocate alone picks the type.
    requirements.memoryTypeBits = ~0u;
    return requirements;
}

// 1 MiB (1048576 bytes), the standard block size given to every allocator here.
constexpr VkDeviceSize kBlock = 1 << 20;

TEST(BlockRangesTest, PlacesFirstFitAlignedAndMergesFreedNeighbours) {
    BlockRanges ranges(1024);
    EXPECT_EQ(ranges.Allocate(100, 1), 0u);
    // Alignment 256 rounds the first free offset of 100 up to 256.
    EXPECT_EQ(ranges.Allocate(10, 256), 256u); // the gap 100..256 stays free
    // First fit: the 156-byte gap at 100 holds 50 bytes, and 100 is already a multiple of 4.
    EXPECT_EQ(ranges.Allocate(50, 4), 100u);   // and is found first
    // 100 + 10 + 50 = 160; the alignment gap between 150 and 256 is not counted.
    EXPECT_EQ(ranges.Used(), 160u);
    // 1024 bytes no longer fit anywhere in the 1024-byte range.
    EXPECT_FALSE(ranges.Allocate(1024, 1).has_value());
    EXPECT_FALSE(ranges.Allocate(0, 1).has_value());

    // Frees in a different order from allocation; each freed range must merge with its free
    // neighbours.
    ranges.Free(100, 50);
    ranges.Free(0, 100);
    ranges.Free(256, 10);
    EXPECT_TRUE(ranges.IsEmpty());
    // Everything merged back into one range.
    EXPECT_EQ(ranges.Allocate(1024, 1), 0u);
}

TEST(BlockAllocatorTest, ManyResourcesShareOneBlockAtAlignedOffsets) {
    FakeDevice device;
    BlockAllocator allocator(device.Source(), kBlock);
    std::vector<DeviceAllocation> allocations;
    // Each 192-byte request takes at least a 256-byte stride, so 1000 of them need at most 256000
    // bytes and fit one block.
    for (int i = 0; i < 1000; ++i) {
        allocations.push_back(allocator.Allocate(Needs(192, 256), 0, ResourceTiling::Linear));
    }
    EXPECT_EQ(allocator.BlockCount(), 1u);
    EXPECT_EQ(device.allocations, std::vector<VkDeviceSize>{kBlock});
    for (size_t i = 0; i < allocations.size(); ++i) {
        EXPECT_EQ(allocations[i].offset % 256, 0u) << i;
        EXPECT_EQ(allocations[i].memory, allocations[0].memory);
        if (i > 0) {
            EXPECT_GE(allocations[i].offset, allocations[i - 1].offset + 192) << i;
        }
    }
    // The next block only when the first is full: 1 MiB holds 4096 such ranges.
    for (int i = 0; i < 4000; ++i) {
        // 5000 requests at a 256 stride exceed the 4096 a block holds, so exactly one more block
        // opens.
        allocations.push_back(allocator.Allocate(Needs(192, 256), 0, ResourceTiling::Linear));
    }
    EXPECT_EQ(allocator.BlockCount(), 2u);
    // Freeing every allocation must hand both blocks back to the device.
    for (DeviceAllocation& allocation : allocations) {
        allocator.Free(allocation);
    }
    EXPECT_EQ(allocator.BlockCount(), 0u);
    EXPECT_TRUE(device.live.empty());
}

TEST(BlockAllocatorTest, KeepsMemoryTypesAndTilingsInBlocksOfTheirOwn) {
    // Buffers and optimal images never neighbour each other, whatever bufferImageGranularity is.
    FakeDevice device;
    BlockAllocator allocator(device.Source(), kBlock);
    // Linear buffer, optimal image and a host-visible type each need separate blocks; the later
    // linear request joins the buffer's.
    DeviceAllocation buffer = allocator.Allocate(Needs(64, 16), 0, ResourceTiling::Linear);
    DeviceAllocation image = allocator.Allocate(Needs(64, 16), 0, ResourceTiling::Optimal);
    DeviceAllocation host = allocator.Allocate(Needs(64, 16), 1, ResourceTiling::Linear);
    DeviceAllocation linearImage = allocator.Allocate(Needs(64, 16), 0, ResourceTiling::Linear);
    EXPECT_NE(buffer.memory, image.memory);
    EXPECT_NE(buffer.memory, host.memory);
    EXPECT_NE(image.memory, host.memory);
    EXPECT_EQ(linearImage.memory, buffer.memory);
    EXPECT_EQ(allocator.BlockCount(), 3u);
    // Mapped pointers only for the host-visible type, at the allocation's offset.
    EXPECT_EQ(buffer.mapped, nullptr);
    ASSERT_NE(host.mapped, nullptr);
    // The mapped pointer is the block's mapped base advanced by the allocation's offset.
    EXPECT_EQ(host.mapped, static_cast<void*>(device.mapping + host.offset));
}

TEST(BlockAllocatorTest, ReusesFreedRangesAndReturnsABlockOnceEmpty) {
    FakeDevice device;
    BlockAllocator allocator(device.Source(), kBlock);
    DeviceAllocation a = allocator.Allocate(Needs(4096, 4096), 0, ResourceTiling::Optimal);
    DeviceAllocation b = allocator.Allocate(Needs(4096, 4096), 0, ResourceTiling::Optimal);
    const VkDeviceSize freedOffset = a.offset;
    allocator.Free(a);
    // Free resets the DeviceAllocation, so its boolean test is false afterwards.
    EXPECT_FALSE(a) << "a freed allocation is reset";
    EXPECT_EQ(allocator.BlockCount(), 1u) << "b still lives in the block";
    DeviceAllocation c = allocator.Allocate(Needs(4096, 4096), 0, ResourceTiling::Optimal);
    // c reuses a's freed range in the same block, and no new device allocation happens.
    EXPECT_EQ(c.offset, freedOffset);
    EXPECT_EQ(c.memory, b.memory);
    EXPECT_EQ(device.allocations.size(), 1u);

    allocator.Free(b);
    allocator.Free(c);
    EXPECT_EQ(allocator.BlockCount(), 0u);
    EXPECT_TRUE(device.live.empty());
    // c was reset by the previous Free, so a second Free has nothing to release.
    allocator.Free(c); // harmless when repeated
}

TEST(BlockAllocatorTest, LargeRequestsGetABlockOfTheirOwnSize) {
    FakeDevice device;
    BlockAllocator allocator(device.Source(), kBlock);
    DeviceAllocation small = allocator.Allocate(Needs(1024, 16), 0, ResourceTiling::Optimal);
    DeviceAllocation large =
        allocator.Allocate(Needs(kBlock / 2 + 1, 16), 0, ResourceTiling::Optimal);
    DeviceAllocation huge = allocator.Allocate(Needs(3 * kBlock, 16), 0, ResourceTiling::Optimal);
    // Device allocation sizes in order: the shared block, then the two dedicated ones.
    EXPECT_EQ(device.allocations, (std::vector<VkDeviceSize>{kBlock, kBlock / 2 + 1, 3 * kBlock}));
    EXPECT_EQ(large.offset, 0u);
    EXPECT_EQ(huge.offset, 0u);
    // Small ones never land in a large resource's block, even after it frees room.
    DeviceAllocation next = allocator.Allocate(Needs(1024, 16), 0, ResourceTiling::Optimal);
    // The second small request goes to the shared block, not into either dedicated block.
    EXPECT_EQ(next.memory, small.memory);
    allocator.Free(huge);
    // Freeing huge returns only its block; the shared and the large block stay live.
    EXPECT_EQ(device.live.size(), 2u);
}

TEST(BlockAllocatorTest, OutOfMemoryNamesTheSizesAndLeavesNothingBehind) {
    FakeDevice device;
    BlockAllocator allocator(device.Source(), kBlock);
    DeviceAllocation held = allocator.Allocate(Needs(100, 16), 0, ResourceTiling::Linear);
    device.failWith = VK_ERROR_OUT_OF_DEVICE_MEMORY;
    // The fake fails every allocate now, so a request for type 2 cannot open its first block.
    const std::string message = test::RuntimeErrorMessage(
        [&] { allocator.Allocate(Needs(kBlock, 16), 2, ResourceTiling::Linear); });
    // The text reports the size asked for, the memory type, the 1 MiB already held in the one
    // type-0 block and VkResult -2, the value of VK_ERROR_OUT_OF_DEVICE_MEMORY.
    EXPECT_EQ(message, "failed to allocate a block of 1048576 bytes of device memory (memory "
                       "type 2, 1048576 bytes already held in 1 blocks; VkResult -2): free "
                       "textures or meshes, or use smaller ones");
    // The failed request leaves no block behind, and freeing held then empties the device.
    EXPECT_EQ(allocator.BlockCount(), 1u);
    allocator.Free(held);
    EXPECT_TRUE(device.live.empty());
}

} // namespace
} // namespace lorvane
