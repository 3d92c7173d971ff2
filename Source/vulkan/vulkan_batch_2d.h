#pragma once

#include "vertex_declarations.h"
#include "vulkan_descriptor_sets.h"
#include "vulkan_memory.h"

#include <glm/glm.hpp>
#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvane {

class VulkanFrameRing;
class VulkanUniformRing;

// What merged quads must share: the pipeline, the descriptor sets (material and textures), the
// parameter block and the camera. Quads that are not mergeable (a material whose shaders may
// read more than the standard 2D inputs) keep their model transformation for the shaders and
// are drawn on their own.
struct QuadBatchKey {
    bool mergeable = true;
    glm::mat4 model{1.0f};
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VulkanSharedSets::Entry* sets = nullptr;
    const std::vector<uint8_t>* parameters = nullptr;
    glm::mat4 view{1.0f};
    glm::mat4 proj{1.0f};
};

// Quads of consecutive 2D draws merged into one draw: their corners, already in world space,
// go into one host-visible vertex stream per frame in flight, and a run of quads that share a
// key becomes one indexed draw when something else is about to be recorded. The corners follow
// the Quad2D mesh: bottom-left, bottom-right, top-right, top-left.
class VulkanBatch2D {
public:
    static constexpr VkDeviceSize kInitialVertexBytes = VkDeviceSize{1} << 20;

    VulkanBatch2D() = default;
    VulkanBatch2D(const VulkanBatch2D&) = delete;
    VulkanBatch2D& operator=(const VulkanBatch2D&) = delete;

    // `merge` false draws every request on its own (same vertices, one draw each). Throws the
    // memory's messages.
    void Initialize(VulkanMemory& memory, VulkanFrameRing& frames, VulkanUniformRing& uniforms,
                    VulkanSharedSets& sets, bool merge);
    void Shutdown();

    // Room for `quadCount` quads of the current frame, joined to the pending run when the key
    // matches; the caller fills all of it before anything else is recorded.
    Vertex2D* Map(const QuadBatchKey& key, size_t quadCount);
    // Records the pending run, if any, into `commandBuffer`.
    void Flush(VkCommandBuffer commandBuffer);
    // A new frame: nothing pending, the slot's stream starts over.
    void BeginFrame(size_t slot);
    // Two triangles a quad, corners 0-1-2 and 2-3-0, for `quadCount` quads.
    static void WriteQuadIndices(uint32_t* indices, size_t quadCount);
    size_t DrawCount() const { return mDraws; }

private:
    struct Slot {
        VulkanBuffer buffer;
        VkDeviceSize head = 0;
    };

    bool SameKey(const QuadBatchKey& key) const;
    // The slot's stream at least `bytes` past its head; the pending run is flushed first when
    // the stream must move to a larger buffer.
    void Reserve(VkDeviceSize bytes);
    void EnsureIndices(size_t quadCount);

    VulkanMemory* mMemory = nullptr;
    VulkanFrameRing* mFrames = nullptr;
    VulkanUniformRing* mUniforms = nullptr;
    VulkanSharedSets* mSets = nullptr;
    bool bMerge = true;
    std::array<Slot, 2> mSlots{};
    VulkanBuffer mIndices;
    size_t mIndexQuads = 0;
    size_t mSlot = 0;
    QuadBatchKey mKey;
    std::vector<uint8_t> mParameters;
    VkDeviceSize mPendingFirstByte = 0;
    size_t mPendingQuads = 0;
    // Merged draws recorded since Initialize.
    size_t mDraws = 0;
};

} // namespace lorvane
