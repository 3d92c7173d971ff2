/*
 * Reads a device buffer back to the CPU by having the renderer create a temporary host-visible,
 * coherent buffer and copy into it, then mapping that buffer and copying its bytes out.
 */
#include "buffer_readback.h"

#include <stdexcept>

namespace lorvane::test {

std::vector<unsigned char> ReadBackBuffer(VulkanRenderer& renderer, VkBuffer buffer,
                                          VkDeviceSize size) {
    VkDevice device = renderer.GetLogicalDevice();
    VkBuffer hostBuffer = VK_NULL_HANDLE;
    VkDeviceMemory hostMemory = VK_NULL_HANDLE;
    renderer.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                          VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                              VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                          hostBuffer, hostMemory);
    // CopyBuffer waits for the copy, and the memory is coherent: the bytes are there to read.
    renderer.CopyBuffer(buffer, hostBuffer, size);
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    void* mapped = nullptr;
    // The staging buffer and its memory are released whether or not the map succeeds, and the
    // failure is thrown only after that, so neither outlives the call.
    const VkResult mapResult = vkMapMemory(device, hostMemory, 0, size, 0, &mapped);
    if (mapResult == VK_SUCCESS) {
        std::memcpy(bytes.data(), mapped, bytes.size());
        vkUnmapMemory(device, hostMemory);
    }
    vkDestroyBuffer(device, hostBuffer, nullptr);
    vkFreeMemory(device, hostMemory, nullptr);
    if (mapResult != VK_SUCCESS) {
        throw std::runtime_error("could not map the read-back buffer");
    }
    return bytes;
}

} // namespace lorvane::test
