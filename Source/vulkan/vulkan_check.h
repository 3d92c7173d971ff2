#pragma once

#include <vulkan/vulkan.h>

#include <stdexcept>

namespace lorvane {

// The backend's one way of checking a Vulkan result: the message is the failing step's.
inline void ThrowIfFailed(VkResult result, const char* message) {
    if (result != VK_SUCCESS) {
        throw std::runtime_error(message);
    }
}

} // namespace lorvane
