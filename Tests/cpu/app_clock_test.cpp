/*
 * Checks AppTime's stored durations and accessors, then AppClock's stepping. Most clock tests are
 * driven by ManualTime, a steady-clock source moved by hand. Each UpdateAppTime call moves the
 * clock's last and current times forward. It also writes the step and the running total, in whole
 * microseconds, into the AppTime it is given. The tests pin down truncation, how steps add up to
 * the total, a source that runs backwards, Reset, and a run on the real steady clock.
 */
#include "app_clock.h"

#include "app_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <type_traits>

namespace lorvane {
namespace {

using namespace std::chrono;

static_assert(std::is_same<AppClock::TimePoint::clock, steady_clock>::value,
              "frame steps must come from a clock that is never set back");

TEST(AppTimeTest, StartsAtTheEpochWithZeroDurations) {
    AppTime time;
    // A fresh AppTime reports the system clock's epoch and zero for every duration.
    EXPECT_EQ(time.CurrentTime(), system_clock::time_point{});
    EXPECT_EQ(time.TotalAppTime().count(), 0);
    EXPECT_EQ(time.ElapsedAppTime().count(), 0);
    EXPECT_EQ(time.TotalAppDuration().count(), 0);
    EXPECT_EQ(time.ElapsedAppDuration().count(), 0);
}

TEST(AppTimeTest, MillisecondAccessorsTruncateAndFloatAccessorsReturnExactSeconds) {
    struct Case {
        const char* name;
        microseconds duration;
        long long wholeMilliseconds;
        float seconds;
    };
    // The millisecond accessors drop fractions, so 6944 us gives 6 ms, while the float accessors
    // give seconds, so 6944 us gives 0.006944.
    const Case cases[] = {
        {"whole milliseconds", milliseconds(16), 16, 0.016f},
        {"quarter of a millisecond", microseconds(250), 0, 0.00025f},
        {"one frame at 144 Hz", microseconds(6944), 6, 0.006944f},
        {"one frame at 60 Hz", microseconds(16667), 16, 0.016667f},
        {"seconds", milliseconds(2500), 2500, 2.5f},
        {"three hours", hours(3) + microseconds(250), 10800000, 10800.00025f},
        {"nothing", microseconds(0), 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppTime time;
        time.SetElapsedAppTime(c.duration);
        time.SetTotalAppTime(c.duration);
        EXPECT_EQ(time.ElapsedAppDuration(), c.duration);
        EXPECT_EQ(time.TotalAppDuration(), c.duration);
        EXPECT_EQ(time.ElapsedAppTime().count(), c.wholeMilliseconds);
        EXPECT_EQ(time.TotalAppTime().count(), c.wholeMilliseconds);
        EXPECT_FLOAT_EQ(time.ElapsedAppTimeMilliseconds(), c.seconds);
        EXPECT_FLOAT_EQ(time.TotalAppTimeMilliseconds(), c.seconds);
    }
}

// A clock whose time the test moves by hand.
struct ManualTime {
    steady_clock::time_point now{seconds(1000)};
    AppClock::TimeSource Source() {
        // The lambda holds this, so each ManualTime must outlive the clocks given its source;
        // every test declares it before them.
        return [this] { return now; };
    }
};

TEST(AppClockTest, ConstructionReadsTheClockOnce) {
    // With no source given, the clock reads the steady clock once, so start, current and last are
    // the same instant.
    const AppClock clock;
    EXPECT_EQ(clock.StartTime(), clock.CurrentTime());
    EXPECT_EQ(clock.CurrentTime(), clock.LastTime());

    ManualTime manual;
    const AppClock injected(manual.Source());
    EXPECT_EQ(injected.StartTime(), manual.now);
    EXPECT_EQ(injected.LastTime(), manual.now);
}

TEST(AppClockTest, StepsAreReportedToTheMicrosecondAndAddUpToTheTotal) {
    // Truncation of the step alone would lose up to a microsecond per frame; the total is the
    // sum of the steps instead, so 144 Hz frames give 6944, 6944 and then 6945.
    struct Step {
        const char* name;
        nanoseconds advance;
        long long elapsedMicroseconds;
        long long totalMicroseconds;
    };
    // From 250 us, adding 6944.444 us three times makes totals of 7194.444, 14138.888 and
    // 21083.333, truncated to 7194, 14138 and 21083. Each step is the difference of truncated
    // totals: 6944, 6944 and 6945. Two 600 ns steps then reach 21083.933 and 21084.533, giving
    // steps of 0 and 1.
    const Step steps[] = {
        {"quarter of a millisecond", microseconds(250), 250, 250},
        {"144 Hz frame", nanoseconds(6944444), 6944, 7194},
        {"second 144 Hz frame", nanoseconds(6944444), 6944, 14138},
        {"third 144 Hz frame carries the remainders", nanoseconds(6944444), 6945, 21083},
        {"under a microsecond", nanoseconds(600), 0, 21083},
        {"crossing a microsecond", nanoseconds(600), 1, 21084},
        {"no time", nanoseconds(0), 0, 21084},
    };
    ManualTime manual;
    AppClock clock(manual.Source());
    AppTime time;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const steady_clock::time_point previous = clock.CurrentTime();
        manual.now += step.advance;
        clock.UpdateAppTime(time);
        // Each update turns the previous current time into the last time.
        EXPECT_EQ(clock.LastTime(), previous);
        EXPECT_EQ(clock.CurrentTime(), manual.now);
        EXPECT_EQ(time.ElapsedAppDuration().count(), step.elapsedMicroseconds);
        EXPECT_EQ(time.TotalAppDuration().count(), step.totalMicroseconds);
        // Whole milliseconds of the step: 6944 us gives 6.
        EXPECT_EQ(time.ElapsedAppTime().count(), step.elapsedMicroseconds / 1000);
        EXPECT_FLOAT_EQ(time.ElapsedAppTimeMilliseconds(),
                        static_cast<float>(step.elapsedMicroseconds) / 1.0e6f);
    }
}

TEST(AppClockTest, ASourceRunningBackwardsGivesEmptyStepsNeverNegativeOnes) {
    ManualTime manual;
    AppClock clock(manual.Source());
    AppTime time;
    struct Step {
        const char* name;
        milliseconds advance;
        long long elapsedMicroseconds;
        long long totalMicroseconds;
    };
    // The total grows only once the source passes the furthest time it has reached. Going back to
    // 5 ms and then up to 8 ms leaves it at 10 ms, and reaching 12 ms adds only 2 ms.
    const Step steps[] = {
        {"forwards", milliseconds(10), 10000, 10000},
        {"backwards", milliseconds(-5), 0, 10000},
        {"forwards but still behind", milliseconds(3), 0, 10000},
        {"past the furthest point", milliseconds(4), 2000, 12000},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        manual.now += step.advance;
        clock.UpdateAppTime(time);
        EXPECT_EQ(time.ElapsedAppDuration().count(), step.elapsedMicroseconds);
        EXPECT_EQ(time.TotalAppDuration().count(), step.totalMicroseconds);
    }
}

TEST(AppClockTest, ResetRestartsTotalTime) {
    ManualTime manual;
    AppClock clock(manual.Source());
    AppTime time;
    manual.now += milliseconds(5);
    clock.UpdateAppTime(time);
    manual.now += milliseconds(7);
    // The 7 ms since the last update are dropped rather than counted.
    clock.Reset();
    EXPECT_EQ(clock.StartTime(), manual.now);
    EXPECT_EQ(clock.StartTime(), clock.LastTime());
    EXPECT_EQ(clock.StartTime(), clock.CurrentTime());
    manual.now += microseconds(1500);
    clock.UpdateAppTime(time);
    // Counted from the reset, not from construction.
    EXPECT_EQ(time.TotalAppDuration(), microseconds(1500));
    EXPECT_EQ(time.ElapsedAppDuration(), microseconds(1500));
}

TEST(AppClockTest, OnTheSteadyClockStepsAreNeverNegativeAndSumToTheTotal) {
    AppClock clock;
    AppTime time;
    microseconds sum{0};
    bool sleptStepSeen = false;
    for (int i = 0; i < 2000; ++i) {
        // A sleep lasts at least as long as asked, so the step after it is at least that long.
        const bool sleeps = i % 100 == 0;
        if (sleeps) {
            std::this_thread::sleep_for(microseconds(250));
        }
        const system_clock::time_point wallBefore = system_clock::now();
        clock.UpdateAppTime(time);
        const system_clock::time_point wallAfter = system_clock::now();

        ASSERT_GE(time.ElapsedAppDuration().count(), 0) << "update " << i;
        ASSERT_GE(time.ElapsedAppTimeMilliseconds(), 0.0f) << "update " << i;
        if (sleeps) {
            ASSERT_GE(time.ElapsedAppDuration(), microseconds(250)) << "update " << i;
            sleptStepSeen = true;
        }
        // Summing every step must give exactly the reported total, so no microseconds are lost
        // across 2000 updates.
        sum += time.ElapsedAppDuration();
        // The frame's wall-clock time is still reported, read during the update.
        EXPECT_LE(wallBefore, time.CurrentTime());
        EXPECT_LE(time.CurrentTime(), wallAfter);
    }
    EXPECT_TRUE(sleptStepSeen);
    EXPECT_EQ(sum, time.TotalAppDuration());
    // The total also equals the steady-clock span since start, truncated to microseconds.
    EXPECT_EQ(time.TotalAppDuration(),
              duration_cast<microseconds>(clock.CurrentTime() - clock.StartTime()));
}

} // namespace
} // namespace lorvane
