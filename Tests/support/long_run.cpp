/*
 * Stall watchdog and memory probes for long runs. The Watchdog thread wakes once per stall limit
 * and compares the lock-free progress counter with its last value. The destructor sets the stop
 * flag under the mutex, then wakes and joins the thread. TrackedMemoryKiB picks its measure at
 * compile time.
 */
#include "long_run.h"

#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define LORVANE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LORVANE_TEST_ASAN 1
#endif
#endif
#ifdef LORVANE_TEST_ASAN
// From the sanitizer runtime; gcc ships no header declaring it.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace lorvane::test {

// mThread is declared last, so the thread starts only after every member it reads, the duplicated
// error fd included, is initialised.
Watchdog::Watchdog(std::string what, std::chrono::seconds stallLimit)
    : mWhat(std::move(what)), mStallLimit(stallLimit), mErrorFd(dup(2)),
      mThread([this] { Watch(); }) {}

Watchdog::~Watchdog() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        bStop = true;
    }
    mStopped.notify_all();
    mThread.join();
    if (mErrorFd >= 0) {
        close(mErrorFd);
    }
}

void Watchdog::Watch() {
    std::unique_lock<std::mutex> lock(mMutex);
    uint64_t seen = ProgressCount();
    // A stall is caught between one and two limits after the last progress. With a 30 s limit,
    // progress just after a check is seen at the next check, and only the check after that exits.
    while (!mStopped.wait_for(lock, mStallLimit, [this] { return bStop; })) {
        const uint64_t now = ProgressCount();
        if (now != seen) {
            seen = now;
            continue;
        }
        std::ostringstream message;
        message << "[watchdog] " << mWhat << ": no progress for " << mStallLimit.count()
                << " s after " << now << " steps; the test hangs, ending the process\n";
        const std::string text = message.str();
        if (mErrorFd >= 0 && write(mErrorFd, text.data(), text.size()) < 0) {
            // Nowhere left to report; the exit status still fails the run.
        }
        // _Exit ends the process without destructors or stdio flushing, so the message goes
        // straight to the fd.
        std::_Exit(EXIT_FAILURE);
    }
}

uint64_t ResidentMemoryKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // strtoull skips the spaces and stops at the unit: "VmRSS:   123456 kB" gives 123456.
            return std::strtoull(line.c_str() + 6, nullptr, 10);
        }
    }
    return 0;
}

uint64_t TrackedMemoryKiB() {
#ifdef LORVANE_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes() / 1024;
#else
    return ResidentMemoryKiB();
#endif
}

const char* TrackedMemoryName() {
#ifdef LORVANE_TEST_ASAN
    return "heap in use (AddressSanitizer's allocator)";
#else
    return "resident memory (VmRSS)";
#endif
}

} // namespace lorvane::test
