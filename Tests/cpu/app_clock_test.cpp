#include "app_clock.h"

#include "app_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace lorvane {
namespace {

using namespace std::chrono;

TEST(AppTimeTest, StartsAtTheEpochWithZeroDurations) {
    AppTime time;
    EXPECT_EQ(time.CurrentTime(), system_clock::time_point{});
    EXPECT_EQ(time.TotalAppTime().count(), 0);
    EXPECT_EQ(time.ElapsedAppTime().count(), 0);
}

TEST(AppTimeTest, FloatAccessorsReturnSeconds) {
    AppTime time;
    time.SetElapsedAppTime(milliseconds(16));
    time.SetTotalAppTime(milliseconds(2500));
    EXPECT_FLOAT_EQ(time.ElapsedAppTimeMilliseconds(), 0.016f);
    EXPECT_FLOAT_EQ(time.TotalAppTimeMilliseconds(), 2.5f);
    time.SetElapsedAppTime(milliseconds(0));
    EXPECT_FLOAT_EQ(time.ElapsedAppTimeMilliseconds(), 0.0f);
}

TEST(AppClockTest, ConstructionReadsTheClockOnce) {
    const AppClock clock;
    EXPECT_EQ(clock.StartTime(), clock.CurrentTime());
    EXPECT_EQ(clock.CurrentTime(), clock.LastTime());
}

TEST(AppClockTest, DurationsAreTruncatedToWholeMilliseconds) {
    AppClock clock;
    AppTime time;
    std::this_thread::sleep_for(microseconds(16700));
    clock.UpdateAppTime(time);

    EXPECT_EQ(time.CurrentTime(), clock.CurrentTime());
    EXPECT_EQ(clock.LastTime(), clock.StartTime());
    const auto sinceStart = clock.CurrentTime() - clock.StartTime();
    EXPECT_EQ(time.TotalAppTime(), duration_cast<milliseconds>(sinceStart));
    EXPECT_EQ(time.ElapsedAppTime(), duration_cast<milliseconds>(sinceStart));
    EXPECT_GE(time.ElapsedAppTime().count(), 16);
    // Truncation: never rounded up past the real duration.
    EXPECT_LE(time.ElapsedAppTime(), sinceStart);
    EXPECT_FLOAT_EQ(time.ElapsedAppTimeMilliseconds(),
                    static_cast<float>(time.ElapsedAppTime().count()) / 1000.0f);

    // Back-to-back updates: elapsed measured from the previous update, total from Reset.
    const auto previous = clock.CurrentTime();
    clock.UpdateAppTime(time);
    EXPECT_EQ(clock.LastTime(), previous);
    EXPECT_EQ(time.ElapsedAppTime(), duration_cast<milliseconds>(clock.CurrentTime() - previous));
    EXPECT_EQ(time.TotalAppTime(),
              duration_cast<milliseconds>(clock.CurrentTime() - clock.StartTime()));
}

TEST(AppClockTest, ResetRestartsTotalTime) {
    AppClock clock;
    AppTime time;
    const auto firstStart = clock.StartTime();
    std::this_thread::sleep_for(milliseconds(5));
    clock.Reset();
    EXPECT_GE(clock.StartTime() - firstStart, milliseconds(5));
    EXPECT_EQ(clock.StartTime(), clock.LastTime());
    clock.UpdateAppTime(time);
    // Total time counts from the reset, not from construction.
    EXPECT_EQ(time.TotalAppTime(),
              duration_cast<milliseconds>(clock.CurrentTime() - clock.StartTime()));
}

} // namespace
} // namespace lorvane
