#include "vulkan_frame_ring.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace lorvane {

void VulkanFrameRing::Initialize(VkDevice device, uint32_t graphicsFamily) {
    mDevice = device;
    // A pool per slot, reset whole when the slot is recorded again: cheaper than resetting
    // command buffers one by one.
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    poolInfo.queueFamilyIndex = graphicsFamily;
    mCommandPools.assign(MAX_FRAMES_IN_FLIGHT, VK_NULL_HANDLE);
    mCommandBuffers.assign(MAX_FRAMES_IN_FLIGHT, VK_NULL_HANDLE);
    for (size_t i = 0; i < MAX_FRAMES_IN_FLIGHT; ++i) {
        if (vkCreateCommandPool(mDevice, &poolInfo, nullptr, &mCommandPools[i]) != VK_SUCCESS) {
            throw std::runtime_error("failed to create command pool!");
        }
        VkCommandBufferAllocateInfo allocInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        allocInfo.commandPool = mCommandPools[i];
        allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocInfo.commandBufferCount = 1;
        if (vkAllocateCommandBuffers(mDevice, &allocInfo, &mCommandBuffers[i]) != VK_SUCCESS) {
            throw std::runtime_error("failed to allocate command buffers!");
        }
    }

    VkSemaphoreCreateInfo semaphoreInfo{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
    // Created signalled so that the first wait on each slot returns at once.
    VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    mFences.assign(MAX_FRAMES_IN_FLIGHT, VK_NULL_HANDLE);
    mImageAvailable.assign(MAX_FRAMES_IN_FLIGHT, VK_NULL_HANDLE);
    mRenderFinished.assign(MAX_FRAMES_IN_FLIGHT, VK_NULL_HANDLE);
    for (size_t i = 0; i < MAX_FRAMES_IN_FLIGHT; ++i) {
        if (vkCreateSemaphore(mDevice, &semaphoreInfo, nullptr, &mImageAvailable[i]) !=
                VK_SUCCESS ||
            vkCreateSemaphore(mDevice, &semaphoreInfo, nullptr, &mRenderFinished[i]) !=
                VK_SUCCESS ||
            vkCreateFence(mDevice, &fenceInfo, nullptr, &mFences[i]) != VK_SUCCESS) {
            throw std::runtime_error("failed to create synchronization objects for a frame!");
        }
    }
    mSlot = 0;
    mSlotSerial.fill(0);
    mSubmitted = 0;
    mFinished = 0;
    bRecording = false;
}

void VulkanFrameRing::Shutdown() {
    // The caller has waited for the device and records nothing more: everything deferred goes,
    // that of a frame recorded but never submitted too.
    bRecording = false;
    mFinished = std::numeric_limits<uint64_t>::max();
    RunFinished();
    mFinished = mSubmitted;
    if (mDevice == VK_NULL_HANDLE) {
        return;
    }
    for (size_t i = 0; i < mFences.size(); ++i) {
        vkDestroySemaphore(mDevice, mImageAvailable[i], nullptr);
        vkDestroySemaphore(mDevice, mRenderFinished[i], nullptr);
        vkDestroyFence(mDevice, mFences[i], nullptr);
    }
    mFences.clear();
    mImageAvailable.clear();
    mRenderFinished.clear();
    // Each pool frees its command buffer with it.
    for (VkCommandPool pool : mCommandPools) {
        if (pool != VK_NULL_HANDLE) {
            vkDestroyCommandPool(mDevice, pool, nullptr);
        }
    }
    mCommandPools.clear();
    mCommandBuffers.clear();
    mDevice = VK_NULL_HANDLE;
}

void VulkanFrameRing::WaitForSlot() {
    if (vkWaitForFences(mDevice, 1, &mFences[mSlot], VK_TRUE, UINT64_MAX) != VK_SUCCESS) {
        throw std::runtime_error("failed to wait for a frame in flight!");
    }
    // One queue: frames finish in the order they were submitted.
    mFinished = std::max(mFinished, mSlotSerial[mSlot]);
    RunFinished();
}

void VulkanFrameRing::BeginRecording() {
    if (vkResetFences(mDevice, 1, &mFences[mSlot]) != VK_SUCCESS ||
        vkResetCommandPool(mDevice, mCommandPools[mSlot], 0) != VK_SUCCESS) {
        throw std::runtime_error("failed to reset a frame's command buffer!");
    }
    bRecording = true;
}

void VulkanFrameRing::Submitted() {
    mSlotSerial[mSlot] = ++mSubmitted;
    bRecording = false;
    mSlot = (mSlot + 1) % MAX_FRAMES_IN_FLIGHT;
}

void VulkanFrameRing::AllFinished() {
    // A frame still being recorded has not reached the queue: what it may use waits for it.
    mFinished = mSubmitted;
    RunFinished();
}

void VulkanFrameRing::Defer(std::function<void()> destroy) {
    // The frame being recorded will carry the next serial.
    const uint64_t serial = mSubmitted + (bRecording ? 1 : 0);
    if (serial <= mFinished) {
        destroy();
        return;
    }
    mDeferred.push_back({serial, std::move(destroy)});
}

void VulkanFrameRing::DestroyLater(VulkanMemory& memory, VulkanBuffer& buffer) {
    if (buffer.buffer != VK_NULL_HANDLE) {
        Defer([&memory, released = buffer]() mutable { memory.Destroy(released); });
    }
    buffer = VulkanBuffer{};
}

void VulkanFrameRing::RunFinished() {
    // Destructions may defer more; take the ready ones out first.
    std::vector<Deferred> ready;
    auto split = std::stable_partition(mDeferred.begin(), mDeferred.end(),
                                       [this](const Deferred& d) { return d.serial > mFinished; });
    std::move(split, mDeferred.end(), std::back_inserter(ready));
    mDeferred.erase(split, mDeferred.end());
    for (Deferred& item : ready) {
        item.destroy();
    }
}

} // namespace lorvane
