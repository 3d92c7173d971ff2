#include "app_time.h"

namespace lorvane {

namespace {

// Divided in double, so the result is the float nearest the exact seconds even past 2^24
// microseconds (17 s), where a float count would already be rounded.
float ToSeconds(std::chrono::microseconds duration) {
    return static_cast<float>(static_cast<double>(duration.count()) / 1.0e6);
}

} // namespace

const std::chrono::system_clock::time_point& AppTime::CurrentTime() const { return mCurrentTime; }

void AppTime::SetCurrentTime(const std::chrono::system_clock::time_point& currentTime) {
    mCurrentTime = currentTime;
}

std::chrono::milliseconds AppTime::TotalAppTime() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(mTotalAppTime);
}

void AppTime::SetTotalAppTime(std::chrono::microseconds totalAppTime) {
    mTotalAppTime = totalAppTime;
}

std::chrono::milliseconds AppTime::ElapsedAppTime() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(mElapsedAppTime);
}

void AppTime::SetElapsedAppTime(std::chrono::microseconds elapsedAppTime) {
    mElapsedAppTime = elapsedAppTime;
}

float AppTime::TotalAppTimeMilliseconds() const { return ToSeconds(mTotalAppTime); }

float AppTime::ElapsedAppTimeMilliseconds() const { return ToSeconds(mElapsedAppTime); }

} // namespace lorvane
