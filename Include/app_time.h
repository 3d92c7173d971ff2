#pragma once

#include <chrono>

namespace lorvane {

// Wall-clock time of the current frame, filled once per frame by AppClock.
class AppTime {
public:
    const std::chrono::system_clock::time_point& CurrentTime() const;
    void SetCurrentTime(const std::chrono::system_clock::time_point& currentTime);

    const std::chrono::milliseconds& TotalAppTime() const;
    void SetTotalAppTime(const std::chrono::milliseconds& totalAppTime);

    const std::chrono::milliseconds& ElapsedAppTime() const;
    void SetElapsedAppTime(const std::chrono::milliseconds& elapsedAppTime);

    // Despite the names, both return seconds: 16 ms gives 0.016.
    float TotalAppTimeMilliseconds() const;
    float ElapsedAppTimeMilliseconds() const;

private:
    std::chrono::system_clock::time_point mCurrentTime{};
    std::chrono::milliseconds mTotalAppTime{0};
    std::chrono::milliseconds mElapsedAppTime{0};
};

} // namespace lorvane
