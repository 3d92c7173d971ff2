#pragma once

#include "vulkan_context.h"
#include "vulkan_memory.h"
#include "vulkan_present_target.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct GLFWwindow;

namespace lorvane {

class SharedMemoryPresenter;

// Frames handed to the X server through MIT-SHM, one shared segment per frame in flight: the
// way GL programs show frames on a server without DRI3, where a software driver's swap chain
// sends every frame over the socket. Where the device binds linear images to imported host
// memory, the pass renders (or resolves) straight into the segments; where it imports only
// buffers, images of the renderer's own are copied into them after each pass; elsewhere the
// copy goes to mapped memory and on into the segment when the frame is shown.
//
// A frame is handed to the server by a thread of the target's own once the frame's fence
// signals, so the next frame is recorded while the device still draws this one (as a swap
// chain lets it).
class VulkanSharedMemoryTarget : public VulkanPresentTarget {
public:
    VulkanSharedMemoryTarget(VkDevice device, VulkanMemory& memory, HostMemoryImport import,
                             std::unique_ptr<SharedMemoryPresenter> presenter);
    ~VulkanSharedMemoryTarget() override;

    // Whether the window and server allow this path; null when they do not.
    static std::unique_ptr<SharedMemoryPresenter> Open(GLFWwindow* window);
    // Whether a surface format has the server's byte order (B, G, R).
    static bool Fits(VkFormat format);

    // Throws std::runtime_error when the server cannot attach the memory or the device has
    // none for the images.
    void Create(VkSurfaceFormatKHR format, VkExtent2D extent) override;
    void Destroy() override;

    VkFormat Format() const override { return mFormat; }
    VkExtent2D Extent() const override { return mExtent; }
    size_t ImageCount() const override { return mViews.size(); }
    VkImage Image(size_t index) const override {
        return RendersIntoSharedMemory() ? mSegmentImages[index] : mImages[index].image;
    }
    VkImageView View(size_t index) const override { return mViews[index]; }
    // The host reads a linear image only in the general layout.
    VkImageLayout FinalLayout() const override {
        return RendersIntoSharedMemory() ? VK_IMAGE_LAYOUT_GENERAL
                                         : VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    }
    bool IsReadable() const override { return true; }
    bool UsesSemaphores() const override { return false; }

    // Waits until image `index`'s last frame has been handed over and read by the server.
    Status Acquire(size_t slot, VkSemaphore imageAvailable, uint32_t& index) override;
    void RecordAfterPass(VkCommandBuffer commandBuffer, uint32_t index) override;
    // Queues the frame for the present thread and returns at once. Rethrows here (or at the
    // next Acquire) what failed on that thread.
    Status Present(VkSemaphore renderFinished, VkFence frameFence, uint32_t index) override;
    const uint8_t* FramePixels(uint32_t index) const override;

    // Returns once every queued frame has been handed to the server.
    void FinishPresents() { WaitForPresents(kAllImages); }

    // Whether the pass renders into the shared segments themselves.
    bool RendersIntoSharedMemory() const { return !mSegmentImages.empty(); }
    // Whether frames reach the shared segments on the device (rendered or copied there).
    bool CopiesIntoSharedMemory() const { return !mSegmentBuffers.empty(); }

private:
    // The present thread's loop: waits for each queued frame's fence, then shows it.
    void PresentLoop();
    void Show(VkFence fence, uint32_t index);
    // Waits until image `index` (or, with kAllImages, every image) has no frame queued;
    // rethrows a failure of the present thread.
    void WaitForPresents(size_t index);
    static constexpr size_t kAllImages = static_cast<size_t>(-1);

    // Buffers over the shared segments; false (nothing left behind) when the device refuses.
    bool ImportSegments();
    // Linear images bound to the imported segments; false (nothing left behind) when the
    // device cannot lay them out as the server reads them.
    bool CreateSegmentImages();
    void DestroySegmentImages();
    void DestroySegmentBuffers();
    VkBuffer CopyTarget(uint32_t index) const;

    VkDevice mDevice = VK_NULL_HANDLE;
    VulkanMemory& mMemory;
    std::unique_ptr<SharedMemoryPresenter> mPresenter;
    std::vector<VulkanImage> mImages;
    std::vector<VkImageView> mViews;
    HostMemoryImport mImport;
    // Either the imported segments or the mapped copies, one per image.
    std::vector<VkBuffer> mSegmentBuffers;
    std::vector<VkDeviceMemory> mSegmentMemory;
    uint32_t mSegmentMemoryType = 0;
    std::vector<VkImage> mSegmentImages;
    std::vector<VulkanBuffer> mReadback;
    // The present thread, started by the first Present; mQueue holds (fence, image) pairs in
    // the order they were drawn. The presenter's connection is used by both threads, so
    // mPresenterMutex guards it.
    std::thread mPresentThread;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::pair<VkFence, uint32_t>> mQueue;
    std::exception_ptr mPresentError;
    bool bStopping = false;
    std::mutex mPresenterMutex;
    VkFormat mFormat = VK_FORMAT_UNDEFINED;
    VkExtent2D mExtent{0, 0};
};

} // namespace lorvane
