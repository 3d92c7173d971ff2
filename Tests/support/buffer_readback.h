#pragma once

#include "vulkan_renderer.h"

#include <vulkan/vulkan.h>

#include <cstring>
#include <vector>

namespace lorvane::test {

// Copies `size` bytes of a device buffer (made with the transfer-source usage) into a
// host-visible buffer of its own and returns them.
std::vector<unsigned char> ReadBackBuffer(VulkanRenderer& renderer, VkBuffer buffer,
                                          VkDeviceSize size);

// The bytes of an array of plain records, as a GPU upload copies them.
template <typename T> std::vector<unsigned char> BytesOf(const std::vector<T>& values) {
    std::vector<unsigned char> bytes(values.size() * sizeof(T));
    if (!bytes.empty()) {
        std::memcpy(bytes.data(), values.data(), bytes.size());
    }
    return bytes;
}

} // namespace lorvane::test
