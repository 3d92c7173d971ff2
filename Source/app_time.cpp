#include "app_time.h"

namespace lorvane {

const std::chrono::system_clock::time_point& AppTime::CurrentTime() const { return mCurrentTime; }

void AppTime::SetCurrentTime(const std::chrono::system_clock::time_point& currentTime) {
    mCurrentTime = currentTime;
}

const std::chrono::milliseconds& AppTime::TotalAppTime() const { return mTotalAppTime; }

void AppTime::SetTotalAppTime(const std::chrono::milliseconds& totalAppTime) {
    mTotalAppTime = totalAppTime;
}

const std::chrono::milliseconds& AppTime::ElapsedAppTime() const { return mElapsedAppTime; }

void AppTime::SetElapsedAppTime(const std::chrono::milliseconds& elapsedAppTime) {
    mElapsedAppTime = elapsedAppTime;
}

float AppTime::TotalAppTimeMilliseconds() const {
    return static_cast<float>(mTotalAppTime.count()) / 1000.0f;
}

float AppTime::ElapsedAppTimeMilliseconds() const {
    return static_cast<float>(mElapsedAppTime.count()) / 1000.0f;
}

} // namespace lorvane
