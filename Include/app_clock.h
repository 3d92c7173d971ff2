#pragma once

#include <chrono>
#include <functional>

namespace lorvane {

class AppTime;

// Measures the time across frames on a monotonic clock, to the microsecond: setting the system
// clock neither stretches nor reverses a frame.
class AppClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    // Where the clock reads the time; tests supply their own.
    using TimeSource = std::function<TimePoint()>;

    AppClock();
    explicit AppClock(TimeSource now);

    const TimePoint& StartTime() const;
    const TimePoint& CurrentTime() const;
    const TimePoint& LastTime() const;

    void Reset();
    // Total time since Reset and the step since the previous update, both in whole microseconds
    // counted from the start, so the steps always add up to the total; also the wall-clock time.
    void UpdateAppTime(AppTime& appTime);

private:
    TimeSource mNow;
    TimePoint mStartTime;
    TimePoint mCurrentTime;
    TimePoint mLastTime;
};

} // namespace lorvane
