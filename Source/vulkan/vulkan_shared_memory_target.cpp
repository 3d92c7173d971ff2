/*
 * Presents rendered frames by putting their pixels into shared memory segments owned by a
 * SharedMemoryPresenter, one per frame in flight. Create picks the most direct path the device
 * allows: rendering into linear images bound to imported segment memory, copying the renderer's
 * own images into imported segment buffers, or copying into mapped readback buffers that Show
 * later copies into the segment. RecordAfterPass records the device side of that path, and Present
 * queues the frame's fence and index. A thread started on first use waits on each fence and hands
 * the frames to the presenter in queue order. Acquire and Destroy block on that queue, and a
 * failure on the thread is stored and rethrown by the next Present, Acquire or wait.
 */
#include "vulkan_shared_memory_target.h"

#include "shared_memory_presenter.h"
#include "vulkan_frame_ring.h"
#include "vulkan_swap_chain.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace lorvane {

VulkanSharedMemoryTarget::VulkanSharedMemoryTarget(VkDevice device, VulkanMemory& memory,
                                                   HostMemoryImport import,
                                                   std::unique_ptr<SharedMemoryPresenter> presenter)
    : mDevice(device), mMemory(memory), mPresenter(std::move(presenter)), mImport(import) {}

VulkanSharedMemoryTarget::~VulkanSharedMemoryTarget() {
    // Destroy waits until the queue is empty, so the thread is idle when it is told to stop;
    // PresentLoop returns only once stopping and the queue is empty.
    Destroy();
    if (mPresentThread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            bStopping = true;
        }
        mChanged.notify_all();
        mPresentThread.join();
    }
}

// A presenter that fails to open is dropped here, and the caller gets null instead of a
// half-opened one.
std::unique_ptr<SharedMemoryPresenter> VulkanSharedMemoryTarget::Open(GLFWwindow* window) {
    auto presenter = std::make_unique<SharedMemoryPresenter>();
    if (!presenter->Open(window)) {
        return nullptr;
    }
    return presenter;
}

bool VulkanSharedMemoryTarget::Fits(VkFormat format) {
    return format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_B8G8R8A8_UNORM;
}

void VulkanSharedMemoryTarget::Create(VkSurfaceFormatKHR format, VkExtent2D extent) {
    mFormat = format.format;
    mExtent = extent;
    // One image per frame in flight, as many as the presenter's: the slot's fence also guards
    // its image.
    mPresenter->CreateImages(extent.width, extent.height, MAX_FRAMES_IN_FLIGHT,
                             static_cast<size_t>(mImport.alignment));
    // Bytes in one tightly packed frame of 4 bytes per pixel: 800 x 600 gives 1,920,000. Each
    // readback buffer gets this size.
    const VkDeviceSize size = static_cast<VkDeviceSize>(extent.width) * extent.height * 4;
    // ImportSegments is tried only with a non-zero alignment, which also keeps its modulo from
    // dividing by zero. If segments import but segment images fail, the segment buffers stay and
    // become the copy targets, so the loop below makes no readback buffers.
    const bool imported = mImport.alignment > 0 && ImportSegments();
    // Views sit over the segment images, and mImages stays empty.
    if (imported && CreateSegmentImages()) {
        for (VkImage image : mSegmentImages) {
            mViews.push_back(
                CreateImageView(mDevice, image, mFormat, VK_IMAGE_ASPECT_COLOR_BIT, 1));
        }
        return;
    }
    for (size_t i = 0; i < MAX_FRAMES_IN_FLIGHT; ++i) {
        const VkImageCreateInfo info = VulkanMemory::Image2D(
            extent, 1, VK_SAMPLE_COUNT_1_BIT, mFormat,
            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
        // Handles join the lists as they are made, so Destroy frees a half-built set.
        mImages.push_back(mMemory.CreateImage(info, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
        mViews.push_back(
            CreateImageView(mDevice, mImages.back().image, mFormat, VK_IMAGE_ASPECT_COLOR_BIT, 1));
        if (!imported) {
            mReadback.push_back(mMemory.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                                     VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                         VK_MEMORY_PROPERTY_HOST_COHERENT_BIT));
        }
    }
}

bool VulkanSharedMemoryTarget::ImportSegments() {
    const VkDeviceSize size = mPresenter->SegmentSize();
    for (size_t i = 0; i < MAX_FRAMES_IN_FLIGHT; ++i) {
        void* address = mPresenter->Address(i);
        VkMemoryHostPointerPropertiesEXT pointerProperties{
            VK_STRUCTURE_TYPE_MEMORY_HOST_POINTER_PROPERTIES_EXT};
        const VkExternalMemoryHandleTypeFlagBits handleType =
            VK_EXTERNAL_MEMORY_HANDLE_TYPE_HOST_ALLOCATION_BIT_EXT;
        // A host pointer is imported only at the device's alignment. A misaligned segment or a
        // refused query fails it, and the short-circuit then skips creating the buffer.
        bool ok =
            reinterpret_cast<uintptr_t>(address) % mImport.alignment == 0 &&
            mImport.getProperties(mDevice, handleType, address, &pointerProperties) == VK_SUCCESS;

        VkExternalMemoryBufferCreateInfoKHR external{
            VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_BUFFER_CREATE_INFO_KHR};
        external.handleTypes = handleType;
        VkBufferCreateInfo bufferInfo{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        bufferInfo.pNext = &external;
        bufferInfo.size = size;
        bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        VkBuffer buffer = VK_NULL_HANDLE;
        ok = ok && vkCreateBuffer(mDevice, &bufferInfo, nullptr, &buffer) == VK_SUCCESS;
        // The buffer is listed as soon as it exists, even if later steps fail, so
        // DestroySegmentBuffers frees it with the rest.
        if (buffer != VK_NULL_HANDLE) {
            mSegmentBuffers.push_back(buffer);
        }
        VkDeviceMemory memory = VK_NULL_HANDLE;
        if (ok) {
            VkMemoryRequirements requirements;
            vkGetBufferMemoryRequirements(mDevice, buffer, &requirements);
            // The memory type must suit both the buffer and the imported pointer. It is remembered
            // because CreateSegmentImages requires its images to accept the same type.
            const uint32_t types = requirements.memoryTypeBits & pointerProperties.memoryTypeBits;
            VkImportMemoryHostPointerInfoEXT importInfo{
                VK_STRUCTURE_TYPE_IMPORT_MEMORY_HOST_POINTER_INFO_EXT};
            importInfo.handleType = handleType;
            importInfo.pHostPointer = address;
            VkMemoryAllocateInfo allocation{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
            allocation.pNext = &importInfo;
            allocation.allocationSize = size;
            try {
                allocation.memoryTypeIndex =
                    mMemory.FindMemoryType(types, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                      VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
                mSegmentMemoryType = allocation.memoryTypeIndex;
            } catch (const std::runtime_error&) {
                ok = false;
            }
            // The buffer must fit in the segment, because the allocation covers exactly the
            // segment's size.
            ok = ok && requirements.size <= size &&
                 vkAllocateMemory(mDevice, &allocation, nullptr, &memory) == VK_SUCCESS;
        }
        if (memory != VK_NULL_HANDLE) {
            mSegmentMemory.push_back(memory);
            // ok is reassigned here. It was already true, since memory exists only after a
            // successful allocation.
            ok = vkBindBufferMemory(mDevice, buffer, memory, 0) == VK_SUCCESS;
        }
        // One failed segment undoes all earlier ones, so either every frame in flight has a
        // segment buffer or none does.
        if (!ok) {
            DestroySegmentBuffers();
            return false;
        }
    }
    return true;
}

bool VulkanSharedMemoryTarget::CreateSegmentImages() {
    if (!mImport.BindsLinearAttachment(mFormat)) {
        return false;
    }
    // One image per imported memory, in the same order, so image i lies over segment i.
    for (VkDeviceMemory memory : mSegmentMemory) {
        VkExternalMemoryImageCreateInfoKHR external{
            VK_STRUCTURE_TYPE_EXTERNAL_MEMORY_IMAGE_CREATE_INFO_KHR};
        external.handleTypes = VK_EXTERNAL_MEMORY_HANDLE_TYPE_HOST_ALLOCATION_BIT_EXT;
        VkImageCreateInfo info = VulkanMemory::Image2D(mExtent, 1, VK_SAMPLE_COUNT_1_BIT, mFormat,
                                                       VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                                           VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
        info.pNext = &external;
        info.tiling = VK_IMAGE_TILING_LINEAR;
        VkImage image = VK_NULL_HANDLE;
        bool ok = vkCreateImage(mDevice, &info, nullptr, &image) == VK_SUCCESS;
        if (ok) {
            // Listed before the checks, so DestroySegmentImages also frees an image that fails
            // them.
            mSegmentImages.push_back(image);
            const VkImageSubresource subresource{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0};
            VkSubresourceLayout layout{};
            // The linear layout is queried so the checks can require a row pitch of width * 4,
            // 3200 bytes for an 800-pixel row, with no padding between rows.
            vkGetImageSubresourceLayout(mDevice, image, &subresource, &layout);
            VkMemoryRequirements requirements;
            vkGetImageMemoryRequirements(mDevice, image, &requirements);
            // The server reads tightly packed rows from the start of the segment.
            ok = layout.offset == 0 &&
                 layout.rowPitch == static_cast<VkDeviceSize>(mExtent.width) * 4 &&
                 requirements.size <= mPresenter->SegmentSize() &&
                 (requirements.memoryTypeBits & (1u << mSegmentMemoryType)) != 0 &&
                 vkBindImageMemory(mDevice, image, memory, 0) == VK_SUCCESS;
        }
        // Only the images are undone. The segment buffers survive, and Create copies into them
        // instead.
        if (!ok) {
            DestroySegmentImages();
            return false;
        }
    }
    return true;
}

void VulkanSharedMemoryTarget::DestroySegmentImages() {
    for (VkImage image : mSegmentImages) {
        vkDestroyImage(mDevice, image, nullptr);
    }
    mSegmentImages.clear();
}

// Buffers are destroyed before the memory bound to them is freed.
void VulkanSharedMemoryTarget::DestroySegmentBuffers() {
    for (VkBuffer buffer : mSegmentBuffers) {
        vkDestroyBuffer(mDevice, buffer, nullptr);
    }
    mSegmentBuffers.clear();
    for (VkDeviceMemory memory : mSegmentMemory) {
        vkFreeMemory(mDevice, memory, nullptr);
    }
    mSegmentMemory.clear();
}

VkBuffer VulkanSharedMemoryTarget::CopyTarget(uint32_t index) const {
    // Image i copies into segment buffer i when segments were imported, otherwise into readback
    // buffer i.
    return mSegmentBuffers.empty() ? mReadback[index].buffer : mSegmentBuffers[index];
}

void VulkanSharedMemoryTarget::Destroy() {
    // Nothing may be shown from what is about to go. A failure there no longer matters.
    try {
        WaitForPresents(kAllImages);
    } catch (const std::exception&) {
    }
    // Leaves no stored failure for a later Present or Acquire on the rebuilt target to rethrow.
    mPresentError = nullptr;
    // Views go first because they refer to the images destroyed after them.
    for (VkImageView view : mViews) {
        vkDestroyImageView(mDevice, view, nullptr);
    }
    mViews.clear();
    for (VulkanImage& image : mImages) {
        mMemory.Destroy(image);
    }
    mImages.clear();
    for (VulkanBuffer& buffer : mReadback) {
        mMemory.Destroy(buffer);
    }
    mReadback.clear();
    // Before the segments they lie over are detached.
    DestroySegmentImages();
    DestroySegmentBuffers();
    // The presenter's own images are released last, after every device object that lies over them.
    if (mPresenter) {
        mPresenter->DestroyImages();
    }
}

VulkanPresentTarget::Status VulkanSharedMemoryTarget::Acquire(size_t slot, VkSemaphore,
                                                              uint32_t& index) {
    // Slots and images correspond one to one, so the image index is the frame slot.
    index = static_cast<uint32_t>(slot);
    // Blocks while this image's previous frame is still queued, and rethrows a stored failure of
    // the present thread.
    WaitForPresents(index);
    if (CopiesIntoSharedMemory()) {
        // The frame is drawn into the segment: the server must be done reading its last one.
        std::lock_guard<std::mutex> lock(mPresenterMutex);
        mPresenter->BeginWrite(index);
    }
    return Status::Ready;
}

void VulkanSharedMemoryTarget::RecordAfterPass(VkCommandBuffer commandBuffer, uint32_t index) {
    if (RendersIntoSharedMemory()) {
        // The pass wrote the segment itself: only make its writes visible to the host.
        ColorImageBarrier(commandBuffer, mSegmentImages[index], VK_IMAGE_LAYOUT_GENERAL,
                          VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                          VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                          VK_ACCESS_HOST_READ_BIT);
        return;
    }
    // The pass left the image in transfer-source layout, its writes made visible to transfers.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {mExtent.width, mExtent.height, 1};
    vkCmdCopyImageToBuffer(commandBuffer, mImages[index].image,
                           VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, CopyTarget(index), 1, &region);
    // Makes the transfer's writes visible to host reads once the frame's fence signals, before
    // Show reads or hands over the memory.
    VkBufferMemoryBarrier toHost{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = CopyTarget(index);
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                         0, 0, nullptr, 1, &toHost, 0, nullptr);
}

VulkanPresentTarget::Status VulkanSharedMemoryTarget::Present(VkSemaphore, VkFence frameFence,
                                                              uint32_t index) {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // A failure from an earlier frame surfaces here, and this frame is then not queued.
        if (mPresentError) {
            std::rethrow_exception(std::exchange(mPresentError, nullptr));
        }
        // The frame fence is queued because this target signals no semaphore; the thread waits on
        // the fence instead.
        mQueue.emplace_back(frameFence, index);
    }
    mChanged.notify_all();
    // Started on the first Present only; the same thread then serves every frame until the
    // destructor stops it.
    if (!mPresentThread.joinable()) {
        mPresentThread = std::thread(&VulkanSharedMemoryTarget::PresentLoop, this);
    }
    return Status::Ready;
}

void VulkanSharedMemoryTarget::PresentLoop() {
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mChanged.wait(lock, [this] { return bStopping || !mQueue.empty(); });
        // An empty queue after the wait means bStopping is set. Frames still queued when stopping
        // are shown first.
        if (mQueue.empty()) {
            return;
        }
        const auto [fence, index] = mQueue.front();
        // Unlocked while showing, so Present and Acquire can proceed during the fence wait.
        lock.unlock();
        std::exception_ptr error;
        try {
            Show(fence, index);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        // Only now: the image counts as queued until the server has it.
        mQueue.erase(mQueue.begin());
        // A later failure replaces an earlier one not yet rethrown. The frame is dequeued either
        // way, so waiters are released.
        if (error) {
            mPresentError = error;
        }
        mChanged.notify_all();
    }
}

void VulkanSharedMemoryTarget::Show(VkFence fence, uint32_t index) {
    // Waits with no timeout. Once the fence signals, the frame's copy into the segment or the
    // mapped buffer is complete.
    if (vkWaitForFences(mDevice, 1, &fence, VK_TRUE, UINT64_MAX) != VK_SUCCESS) {
        throw std::runtime_error("failed to wait for a frame in flight!");
    }
    std::lock_guard<std::mutex> lock(mPresenterMutex);
    // Only the readback path copies on the host: width * height * 4 bytes from the mapped buffer
    // into the segment that BeginWrite returns.
    if (!CopiesIntoSharedMemory()) {
        const size_t size = static_cast<size_t>(mExtent.width) * mExtent.height * 4;
        std::memcpy(mPresenter->BeginWrite(index), FramePixels(index), size);
    }
    mPresenter->Present(index);
}

void VulkanSharedMemoryTarget::WaitForPresents(size_t index) {
    std::unique_lock<std::mutex> lock(mMutex);
    // With kAllImages every queued entry matches, so this waits for an empty queue. A stored
    // failure also ends the wait.
    mChanged.wait(lock, [&] {
        return mPresentError != nullptr ||
               std::none_of(mQueue.begin(), mQueue.end(), [index](const auto& queued) {
                   return index == kAllImages || queued.second == index;
               });
    });
    if (mPresentError) {
        std::rethrow_exception(std::exchange(mPresentError, nullptr));
    }
}

const uint8_t* VulkanSharedMemoryTarget::FramePixels(uint32_t index) const {
    // Either the segment itself or the mapped readback buffer, both written only when the frame's
    // fence signals.
    if (CopiesIntoSharedMemory()) {
        return mPresenter->Address(index);
    }
    return static_cast<const uint8_t*>(mReadback[index].allocation.mapped);
}

} // namespace lorvane
