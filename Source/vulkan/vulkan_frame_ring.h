#pragma once

#include "vulkan_memory.h"

#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace lorvane {

// Sizes every per-frame array; the frame slot alternates 0, 1, 0, ...
const int MAX_FRAMES_IN_FLIGHT = 2;

// The frames in flight: per slot a command buffer, its fence and the swap-chain semaphores,
// and the objects released while a frame that may use them is still on the GPU, destroyed once
// its fence has signalled.
class VulkanFrameRing {
public:
    // No Vulkan call until Initialize.
    VulkanFrameRing() = default;
    ~VulkanFrameRing() = default;
    VulkanFrameRing(const VulkanFrameRing&) = delete;
    VulkanFrameRing& operator=(const VulkanFrameRing&) = delete;

    // Throws "failed to create command pool!", "failed to allocate command buffers!" or
    // "failed to create synchronization objects for a frame!"; Shutdown frees a partial ring.
    void Initialize(VkDevice device, uint32_t graphicsFamily);
    // Runs every deferred destruction (the caller has waited for the device) and destroys the
    // ring; harmless when repeated.
    void Shutdown();

    // Waits for the slot's previous frame, then runs what became safe to destroy. Throws
    // "failed to wait for a frame in flight!".
    void WaitForSlot();
    // The slot is about to be recorded: resets its fence and command pool.
    void BeginRecording();
    // The slot's commands went to the queue with its fence; the next slot becomes current.
    void Submitted();
    // Everything submitted has finished (the device or queue was waited idle).
    void AllFinished();

    // Runs `destroy` once no frame recorded or submitted so far can still use what it frees:
    // at once when none is in flight, otherwise after their fences.
    void Defer(std::function<void()> destroy);
    // The buffer goes back to `memory` the same way; the handle is reset at once.
    void DestroyLater(VulkanMemory& memory, VulkanBuffer& buffer);

    size_t Slot() const { return mSlot; }
    VkCommandBuffer CommandBuffer() const { return mCommandBuffers[mSlot]; }
    const std::vector<VkCommandBuffer>& CommandBuffers() const { return mCommandBuffers; }
    VkFence Fence() const { return mFences[mSlot]; }
    VkFence FenceOf(size_t slot) const { return mFences[slot]; }
    VkSemaphore ImageAvailable() const { return mImageAvailable[mSlot]; }
    VkSemaphore RenderFinished() const { return mRenderFinished[mSlot]; }
    // Counts frames submitted since Initialize.
    uint64_t SubmittedSerial() const { return mSubmitted; }

private:
    struct Deferred {
        uint64_t serial = 0;
        std::function<void()> destroy;
    };

    void RunFinished();

    VkDevice mDevice = VK_NULL_HANDLE;
    std::vector<VkCommandPool> mCommandPools;
    std::vector<VkCommandBuffer> mCommandBuffers;
    std::vector<VkFence> mFences;
    std::vector<VkSemaphore> mImageAvailable;
    std::vector<VkSemaphore> mRenderFinished;
    std::array<uint64_t, MAX_FRAMES_IN_FLIGHT> mSlotSerial{};
    size_t mSlot = 0;
    bool bRecording = false;
    uint64_t mSubmitted = 0;
    uint64_t mFinished = 0;
    std::vector<Deferred> mDeferred;
};

} // namespace lorvane
