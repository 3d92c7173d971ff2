#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace lorvane::test {

// Ends the process with a message when the test stops making progress, so a hang fails the run
// with a reason instead of waiting for the test runner's timeout. The message goes to the
// standard error the process had when the watchdog was made: construct it before capturing.
class Watchdog {
public:
    Watchdog(std::string what, std::chrono::seconds stallLimit);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Called on every unit of progress (a frame, a switch); the counter names where it stopped.
    void Progress() { mProgress.fetch_add(1, std::memory_order_relaxed); }
    uint64_t ProgressCount() const { return mProgress.load(std::memory_order_relaxed); }

private:
    void Watch();

    std::string mWhat;
    std::chrono::seconds mStallLimit;
    int mErrorFd = -1;
    std::atomic<uint64_t> mProgress{0};
    std::mutex mMutex;
    std::condition_variable mStopped;
    bool bStop = false;
    std::thread mThread;
};

// VmRSS of this process in KiB, from /proc/self/status; 0 when it cannot be read.
uint64_t ResidentMemoryKiB();

// The memory a long run holds flat: resident memory in an ordinary build. Under
// AddressSanitizer freed blocks wait in its quarantine and stay resident, so resident size
// measures the sanitizer; there it is the heap in use by the process (every malloc, the
// driver's too), from the sanitizer's allocator.
uint64_t TrackedMemoryKiB();
// What TrackedMemoryKiB measures, for messages.
const char* TrackedMemoryName();

} // namespace lorvane::test
