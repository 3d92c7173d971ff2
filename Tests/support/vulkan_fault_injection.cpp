/*
 * Defines the two swap-chain entry points under their own names so calls in the process resolve
 * here; each counts the call, may return a pending forced result, and otherwise forwards to the
 * next definition dlsym finds. The forced results and counters are plain globals shared by both
 * interposers and the setters.
 */
#include "vulkan_fault_injection.h"

#include <dlfcn.h>

#include <stdexcept>

namespace lorvane::test {

namespace {

struct ForcedResult {
    VkResult result = VK_SUCCESS;
    int remaining = 0;

    // Hands out result while remaining is positive; a count of zero or less forces nothing.
    bool Take(VkResult& out) {
        if (remaining <= 0) {
            return false;
        }
        --remaining;
        out = result;
        return true;
    }
};

ForcedResult gAcquire;
ForcedResult gPresent;
int gAcquireCount = 0;
int gPresentCount = 0;

template <typename Function> Function NextDefinition(const char* name) {
    // RTLD_NEXT searches the objects after this one, so it skips these definitions and finds the
    // loader's.
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("no next definition of ") + name);
    }
    return reinterpret_cast<Function>(symbol);
}

} // namespace

void ForceAcquireResult(VkResult result, int count) {
    gAcquire = {result, count};
}

void ForcePresentResult(VkResult result, int count) {
    gPresent = {result, count};
}

void ClearForcedResults() {
    gAcquire = {};
    gPresent = {};
}

int InterposedAcquireCount() {
    return gAcquireCount;
}

int InterposedPresentCount() {
    return gPresentCount;
}

} // namespace lorvane::test

using lorvane::test::gAcquire;
using lorvane::test::gAcquireCount;
using lorvane::test::gPresent;
using lorvane::test::gPresentCount;

extern "C" VKAPI_ATTR VkResult VKAPI_CALL
vkAcquireNextImageKHR(VkDevice device, VkSwapchainKHR swapchain, uint64_t timeout,
                      VkSemaphore semaphore, VkFence fence, uint32_t* pImageIndex) {
    // Resolved once, on the first call; a missing symbol throws from there.
    static const auto next =
        lorvane::test::NextDefinition<PFN_vkAcquireNextImageKHR>("vkAcquireNextImageKHR");
    // Forced calls are counted too.
    ++gAcquireCount;
    VkResult forced = VK_SUCCESS;
    if (gAcquire.Take(forced)) {
        return forced;
    }
    return next(device, swapchain, timeout, semaphore, fence, pImageIndex);
}

extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkQueuePresentKHR(VkQueue queue,
                                                            const VkPresentInfoKHR* pPresentInfo) {
    static const auto next =
        lorvane::test::NextDefinition<PFN_vkQueuePresentKHR>("vkQueuePresentKHR");
    ++gPresentCount;
    const VkResult result = next(queue, pPresentInfo);
    VkResult forced = VK_SUCCESS;
    // Only a successful real present is replaced, so a real error passes through and leaves the
    // forced count unspent.
    if (result == VK_SUCCESS && gPresent.Take(forced)) {
        return forced;
    }
    return result;
}
