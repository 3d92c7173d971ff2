#pragma once

#include <chrono>

namespace lorvane {

class AppTime;

// Measures wall-clock time across frames; durations are truncated to whole milliseconds.
class AppClock {
public:
    AppClock();

    const std::chrono::system_clock::time_point& StartTime() const;
    const std::chrono::system_clock::time_point& CurrentTime() const;
    const std::chrono::system_clock::time_point& LastTime() const;

    void Reset();
    void UpdateAppTime(AppTime& appTime);

private:
    std::chrono::system_clock::time_point mStartTime;
    std::chrono::system_clock::time_point mCurrentTime;
    std::chrono::system_clock::time_point mLastTime;
};

} // namespace lorvane
