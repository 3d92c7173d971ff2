/*
 * Merges 2D quads into indexed draws. Each of the two frame slots has a host-visible vertex
 * stream. Map either extends the pending run or flushes it first, when merging is off or the key
 * differs, and then hands out room at the slot's head. Flush pushes the transformations and any
 * parameter block into the uniform ring, binds the pipeline, the slot's vertices, the shared index
 * buffer and the descriptor set with those dynamic offsets, and records one draw whose vertex
 * offset is the start of the run. The order is Initialize, then BeginFrame for each frame, then
 * Map, filling the room and Flush before anything else is recorded. Buffers replaced on growth go
 * to the frame ring's DestroyLater.
 */
#include "vulkan_batch_2d.h"

#include "vulkan_frame_ring.h"
#include "vulkan_uniform_ring.h"

#include <algorithm>
#include <cstring>

namespace lorvane {

namespace {

// Coherent memory, so corners and indices written by the CPU need no explicit flush.
constexpr VkMemoryPropertyFlags kHostMemory =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkDeviceSize kQuadBytes = 4 * sizeof(Vertex2D);
// 4096 quads take 4096 * 6 * 4 = 98,304 bytes of 32-bit indices.
constexpr size_t kInitialIndexQuads = 4096;

} // namespace

void VulkanBatch2D::Initialize(VulkanMemory& memory, VulkanFrameRing& frames,
                               VulkanUniformRing& uniforms, VulkanSharedSets& sets, bool merge) {
    mMemory = &memory;
    mFrames = &frames;
    mUniforms = &uniforms;
    mSets = &sets;
    bMerge = merge;
    for (Slot& slot : mSlots) {
        slot.buffer = mMemory->CreateBuffer(kInitialVertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                                            kHostMemory);
        slot.head = 0;
    }
    // mIndexQuads is 0 here, so this creates the first index buffer with kInitialIndexQuads quads.
    EnsureIndices(kInitialIndexQuads);
    mPendingQuads = 0;
    mDraws = 0;
}

void VulkanBatch2D::Shutdown() {
    if (mMemory == nullptr) {
        return;
    }
    for (Slot& slot : mSlots) {
        mMemory->Destroy(slot.buffer);
        slot.head = 0;
    }
    mMemory->Destroy(mIndices);
    mIndexQuads = 0;
    mPendingQuads = 0;
}

void VulkanBatch2D::BeginFrame(size_t slot) {
    mSlot = slot;
    // Rewinding the head means this frame's corners overwrite the ones the slot held in its
    // earlier frame.
    mSlots[slot].head = 0;
    mPendingQuads = 0;
}

// Pipeline, sets and layout are compared by identity, the parameter bytes by content against the
// stored copy, and view and proj bytewise. Neither model nor mergeable is compared here.
bool VulkanBatch2D::SameKey(const QuadBatchKey& key) const {
    if (key.pipeline != mKey.pipeline || key.sets != mKey.sets || key.layout != mKey.layout) {
        return false;
    }
    const size_t parameterBytes = key.parameters != nullptr ? key.parameters->size() : 0;
    if (parameterBytes != mParameters.size() ||
        (parameterBytes > 0 &&
         std::memcmp(key.parameters->data(), mParameters.data(), parameterBytes) != 0)) {
        return false;
    }
    return std::memcmp(&key.view, &mKey.view, sizeof(glm::mat4)) == 0 &&
           std::memcmp(&key.proj, &mKey.proj, sizeof(glm::mat4)) == 0;
}

Vertex2D* VulkanBatch2D::Map(const QuadBatchKey& key, size_t quadCount) {
    if (quadCount == 0) {
        return nullptr;
    }
    const VkCommandBuffer commandBuffer = mFrames->CommandBuffer();
    // The run is cut when merging is off, when either side is not mergeable, or when the keys
    // differ.
    if (mPendingQuads > 0 && (!bMerge || !key.mergeable || !mKey.mergeable || !SameKey(key))) {
        Flush(commandBuffer);
    }
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(quadCount) * kQuadBytes;
    // Reserve can flush and move the stream to a new buffer at head 0, so it runs before the check
    // below that starts a new run.
    Reserve(bytes);
    if (mPendingQuads == 0) {
        mKey = key;
        // Only a copy of the parameter bytes is kept, so the caller's vector may change after Map.
        mKey.parameters = nullptr;
        if (key.parameters != nullptr) {
            mParameters.assign(key.parameters->begin(), key.parameters->end());
        } else {
            mParameters.clear();
        }
        // The run's first byte later becomes the draw's vertex offset.
        mPendingFirstByte = mSlots[mSlot].head;
    }
    // The index buffer must cover the whole run, because the draw indexes it from its start.
    EnsureIndices(mPendingQuads + quadCount);
    Slot& slot = mSlots[mSlot];
    auto* out =
        reinterpret_cast<Vertex2D*>(static_cast<char*>(slot.buffer.allocation.mapped) + slot.head);
    slot.head += bytes;
    mPendingQuads += quadCount;
    return out;
}

void VulkanBatch2D::Reserve(VkDeviceSize bytes) {
    Slot& slot = mSlots[mSlot];
    if (slot.head + bytes <= slot.buffer.size) {
        return;
    }
    // The pending run's corners are in the old buffer: they are drawn from there first.
    if (mPendingQuads > 0) {
        Flush(mFrames->CommandBuffer());
    }
    // Doubles or grows just enough: a 1 MiB stream with its head at 100 bytes short of the end
    // asks 400 bytes and gets 2 MiB.
    const VkDeviceSize capacity = std::max(slot.buffer.size * 2, slot.head + bytes);
    VulkanBuffer grown =
        mMemory->CreateBuffer(capacity, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, kHostMemory);
    // Draws recorded this frame still read the old buffer.
    mFrames->DestroyLater(*mMemory, slot.buffer);
    slot.buffer = grown;
    // The new buffer starts empty; corners earlier in the frame stay in the old buffer and were
    // drawn from it.
    slot.head = 0;
}

void VulkanBatch2D::EnsureIndices(size_t quadCount) {
    if (quadCount <= mIndexQuads) {
        return;
    }
    // Needing 5000 quads with 4096 in place gives 8192 quads, which is 196,608 bytes.
    const size_t quads = std::max(quadCount, mIndexQuads * 2);
    VulkanBuffer grown =
        mMemory->CreateBuffer(static_cast<VkDeviceSize>(quads) * 6 * sizeof(uint32_t),
                              VK_BUFFER_USAGE_INDEX_BUFFER_BIT, kHostMemory);
    WriteQuadIndices(static_cast<uint32_t*>(grown.allocation.mapped), quads);
    // Draws recorded earlier this frame may still have the old index buffer bound.
    mFrames->DestroyLater(*mMemory, mIndices);
    mIndices = grown;
    mIndexQuads = quads;
}

void VulkanBatch2D::WriteQuadIndices(uint32_t* indices, size_t quadCount) {
    for (size_t quad = 0; quad < quadCount; ++quad) {
        // Quad 1, for example, gives indices 4, 5, 6, 6, 7, 4.
        const uint32_t first = static_cast<uint32_t>(quad * 4);
        uint32_t* out = indices + quad * 6;
        out[0] = first;
        out[1] = first + 1;
        out[2] = first + 2;
        out[3] = first + 2;
        out[4] = first + 3;
        out[5] = first;
    }
}

void VulkanBatch2D::Flush(VkCommandBuffer commandBuffer) {
    if (mPendingQuads == 0) {
        return;
    }
    // Merged corners are in world space already: their model matrix is the identity.
    Transformations2D transformations;
    transformations.model = mKey.model;
    transformations.view = mKey.view;
    transformations.proj = mKey.proj;
    // Dynamic offsets are in the order of the set's bindings: transformations first, then
    // parameters if there are any.
    uint32_t offsets[2] = {mUniforms->Push(mSlot, &transformations, sizeof(transformations)), 0};
    uint32_t offsetCount = 1;
    if (!mParameters.empty()) {
        offsets[offsetCount++] = mUniforms->Push(mSlot, mParameters.data(), mParameters.size());
    }
    // After the pushes: a push may have moved the ring to a new buffer.
    const VkDescriptorSet set = mSets->Current(mKey.sets);

    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, mKey.pipeline);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &mSlots[mSlot].buffer.buffer, &offset);
    vkCmdBindIndexBuffer(commandBuffer, mIndices.buffer, 0, VK_INDEX_TYPE_UINT32);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, mKey.layout, 0, 1, &set,
                            offsetCount, offsets);
    // Six indices a quad. The vertex offset turns the run's first byte into a vertex number, so a
    // run starting after 10 quads begins at vertex 40. The head advances only by whole quads, so
    // the division is exact.
    vkCmdDrawIndexed(commandBuffer, static_cast<uint32_t>(mPendingQuads * 6), 1, 0,
                     static_cast<int32_t>(mPendingFirstByte / sizeof(Vertex2D)), 0);
    mPendingQuads = 0;
    ++mDraws;
}

} // namespace lorvane
