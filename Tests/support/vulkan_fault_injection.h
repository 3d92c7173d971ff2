#pragma once

#include <vulkan/vulkan.h>

namespace lorvane::test {

// Makes the next `count` swap-chain operations report `result` instead of what the driver says,
// for paths a software driver never takes (out-of-date or suboptimal swap chains).
//
// Works by interposing vkAcquireNextImageKHR and vkQueuePresentKHR in the test executable: the
// engine library's calls resolve to these definitions, which forward to the loader otherwise.
// A forced acquire result skips the real acquire (no image is taken, no semaphore signalled);
// a forced present result is reported after the real present has been queued.
void ForceAcquireResult(VkResult result, int count = 1);
void ForcePresentResult(VkResult result, int count = 1);
// Forgets pending forced results.
void ClearForcedResults();

// How many acquires and presents went through the interposers; zero means the interposition
// is not in effect and a test relying on it proves nothing.
int InterposedAcquireCount();
int InterposedPresentCount();

} // namespace lorvane::test
