#include "long_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The long runs' watchdog: a stalled run ends the process with a message, a running one is left
// alone.

namespace lorvane {
namespace {

using namespace std::chrono_literals;

TEST(WatchdogDeathTest, StallEndsTheProcessWithAMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            test::Watchdog watchdog("stuck run", 1s);
            watchdog.Progress();
            std::this_thread::sleep_for(10s);
        },
        ::testing::ExitedWithCode(1),
        "\\[watchdog\\] stuck run: no progress for 1 s after 1 steps; the test hangs");
}

TEST(WatchdogTest, ProgressKeepsItQuiet) {
    test::Watchdog watchdog("busy run", 1s);
    for (int i = 0; i < 25; ++i) {
        watchdog.Progress();
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(watchdog.ProgressCount(), 25u);
}

} // namespace
} // namespace lorvane
