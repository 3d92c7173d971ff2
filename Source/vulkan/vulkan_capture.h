#pragma once

#include "vulkan_frame_ring.h"
#include "vulkan_memory.h"

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>

namespace lorvane {

class ImageData;

// Frame capture: once armed, every frame's command buffer copies the finished image into a
// host-visible buffer of its slot before the image is presented, so a capture reads what was
// shown without touching an image the presentation engine owns.
class VulkanCapture {
public:
    VulkanCapture() = default;
    VulkanCapture(const VulkanCapture&) = delete;
    VulkanCapture& operator=(const VulkanCapture&) = delete;

    void Initialize(VulkanMemory& memory) { mMemory = &memory; }
    void Shutdown();

    void Arm() { bArmed = true; }
    // Forgets every copy (the images they came from are gone).
    void Invalidate();

    // After the pass, with `image` in `layout`: copies it for the slot when armed and leaves it
    // in `layout` again. Throws the memory's messages.
    void RecordCopy(VkCommandBuffer commandBuffer, size_t slot, VkImage image, VkImageLayout layout,
                    VkExtent2D extent);
    // Whether the slot's last frame carries a copy.
    bool HasCopy(size_t slot) const { return mSlots[slot].hasCopy; }
    // The slot's copy; its frame's fence must have signalled.
    const uint8_t* Pixels(size_t slot) const;

    // Where R, G and B sit in a pixel of a capturable format; false for other formats.
    static bool ChannelOrder(VkFormat format, std::array<size_t, 3>& order);
    // Opaque RGBA, top row first, from rows of width * 4 bytes in `format`.
    static ImageData ToImage(const uint8_t* pixels, VkExtent2D extent, VkFormat format);

private:
    struct Slot {
        VulkanBuffer buffer;
        bool hasCopy = false;
    };

    VulkanMemory* mMemory = nullptr;
    bool bArmed = false;
    std::array<Slot, MAX_FRAMES_IN_FLIGHT> mSlots{};
};

} // namespace lorvane
