#pragma once

#include <chrono>

namespace lorvane {

// Time of the current frame, filled once per frame by AppClock. Durations are kept to the
// microsecond; the millisecond accessors truncate them.
class AppTime {
public:
    // Wall-clock time at which the frame started; durations never come from it.
    const std::chrono::system_clock::time_point& CurrentTime() const;
    void SetCurrentTime(const std::chrono::system_clock::time_point& currentTime);

    // Since the clock started, in whole milliseconds (truncated).
    std::chrono::milliseconds TotalAppTime() const;
    // Takes milliseconds as well: they convert to microseconds without loss.
    void SetTotalAppTime(std::chrono::microseconds totalAppTime);
    std::chrono::microseconds TotalAppDuration() const { return mTotalAppTime; }

    // Since the previous frame, in whole milliseconds (truncated).
    std::chrono::milliseconds ElapsedAppTime() const;
    void SetElapsedAppTime(std::chrono::microseconds elapsedAppTime);
    std::chrono::microseconds ElapsedAppDuration() const { return mElapsedAppTime; }

    // Despite the names, both return seconds to the microsecond: 16.7 ms gives 0.0167.
    float TotalAppTimeMilliseconds() const;
    float ElapsedAppTimeMilliseconds() const;

private:
    std::chrono::system_clock::time_point mCurrentTime{};
    std::chrono::microseconds mTotalAppTime{0};
    std::chrono::microseconds mElapsedAppTime{0};
};

} // namespace lorvane
