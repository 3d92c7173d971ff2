#include "app_clock.h"

#include "app_time.h"

namespace lorvane {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::system_clock;

AppClock::AppClock() { Reset(); }

const system_clock::time_point& AppClock::StartTime() const { return mStartTime; }

const system_clock::time_point& AppClock::CurrentTime() const { return mCurrentTime; }

const system_clock::time_point& AppClock::LastTime() const { return mLastTime; }

void AppClock::Reset() {
    const system_clock::time_point now = system_clock::now();
    mStartTime = now;
    mCurrentTime = now;
    mLastTime = now;
}

void AppClock::UpdateAppTime(AppTime& appTime) {
    mLastTime = mCurrentTime;
    mCurrentTime = system_clock::now();
    appTime.SetCurrentTime(mCurrentTime);
    // duration_cast truncates toward zero to whole milliseconds.
    appTime.SetTotalAppTime(duration_cast<milliseconds>(mCurrentTime - mStartTime));
    appTime.SetElapsedAppTime(duration_cast<milliseconds>(mCurrentTime - mLastTime));
}

} // namespace lorvane
