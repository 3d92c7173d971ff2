#pragma once

#include "vulkan_context.h"
#include "vulkan_memory.h"
#include "vulkan_present_target.h"

#include <memory>
#include <vector>

struct GLFWwindow;

namespace lorvane {

class SharedMemoryPresenter;

// Images of the renderer's own, one per frame in flight, copied after each pass into memory
// the X server shares and handed to it through MIT-SHM: the way GL programs show frames on a
// server without DRI3, where a software driver's swap chain sends every frame over the socket.
// Where the device imports host memory the copy lands in the shared segment itself; elsewhere
// in mapped memory, copied on into the segment when the frame is shown.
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
    size_t ImageCount() const override { return mImages.size(); }
    VkImage Image(size_t index) const override { return mImages[index].image; }
    VkImageView View(size_t index) const override { return mViews[index]; }
    VkImageLayout FinalLayout() const override { return VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL; }
    bool IsReadable() const override { return true; }
    bool UsesSemaphores() const override { return false; }

    Status Acquire(size_t slot, VkSemaphore imageAvailable, uint32_t& index) override;
    void RecordAfterPass(VkCommandBuffer commandBuffer, uint32_t index) override;
    Status Present(VkSemaphore renderFinished, VkFence frameFence, uint32_t index) override;
    const uint8_t* FramePixels(uint32_t index) const override;

    // Whether frames are copied straight into the shared segments.
    bool CopiesIntoSharedMemory() const { return !mSegmentBuffers.empty(); }

private:
    // Buffers over the shared segments; false (nothing left behind) when the device refuses.
    bool ImportSegments();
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
    std::vector<VulkanBuffer> mReadback;
    VkFormat mFormat = VK_FORMAT_UNDEFINED;
    VkExtent2D mExtent{0, 0};
};

} // namespace lorvane
