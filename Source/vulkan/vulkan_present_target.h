#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>

namespace lorvane {

// Where finished frames go: the swap chain, or images of the renderer's own handed to the
// window another way. The frame loop asks the same of both.
class VulkanPresentTarget {
public:
    // Suboptimal: shown, but the target should be rebuilt; OutOfDate: not shown, rebuild.
    enum class Status { Ready, Suboptimal, OutOfDate };

    virtual ~VulkanPresentTarget() = default;

    // Images of `extent` in `format`; Destroy frees a half-built set.
    virtual void Create(VkSurfaceFormatKHR format, VkExtent2D extent) = 0;
    // Harmless when nothing is built.
    virtual void Destroy() = 0;

    virtual VkFormat Format() const = 0;
    virtual VkExtent2D Extent() const = 0;
    virtual size_t ImageCount() const = 0;
    virtual VkImage Image(size_t index) const = 0;
    virtual VkImageView View(size_t index) const = 0;
    // The layout the render pass leaves the shown image in.
    virtual VkImageLayout FinalLayout() const = 0;
    // Whether the images may be a transfer source (frame capture copies them).
    virtual bool IsReadable() const = 0;
    // Whether Acquire signals and Present waits the frame's semaphores.
    virtual bool UsesSemaphores() const = 0;

    // The image the frame in `slot` draws into; OutOfDate when the target must be rebuilt.
    virtual Status Acquire(size_t slot, VkSemaphore imageAvailable, uint32_t& index) = 0;
    // Commands after the pass that the target needs in the frame (the copy out of an own image).
    virtual void RecordAfterPass(VkCommandBuffer commandBuffer, uint32_t index) = 0;
    // Shows the image once the frame's commands are done (`frameFence` signals then);
    // OutOfDate (or suboptimal) asks for a rebuild. Throws on any other failure.
    virtual Status Present(VkSemaphore renderFinished, VkFence frameFence, uint32_t index) = 0;
    // The finished pixels of image `index` as the host sees them after its frame's fence, when
    // the target keeps them (rows of width * 4 bytes); null otherwise.
    virtual const uint8_t* FramePixels(uint32_t index) const = 0;
};

} // namespace lorvane
