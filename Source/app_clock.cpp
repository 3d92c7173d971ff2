#include "app_clock.h"

#include "app_time.h"

#include <algorithm>
#include <utility>

namespace lorvane {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::steady_clock;

AppClock::AppClock() : AppClock(steady_clock::now) {}

AppClock::AppClock(TimeSource now) : mNow(std::move(now)) { Reset(); }

const AppClock::TimePoint& AppClock::StartTime() const { return mStartTime; }

const AppClock::TimePoint& AppClock::CurrentTime() const { return mCurrentTime; }

const AppClock::TimePoint& AppClock::LastTime() const { return mLastTime; }

void AppClock::Reset() {
    const TimePoint now = mNow();
    mStartTime = now;
    mCurrentTime = now;
    mLastTime = now;
}

void AppClock::UpdateAppTime(AppTime& appTime) {
    mLastTime = mCurrentTime;
    // A source that runs backwards (only an injected one can) gives an empty step, not a
    // negative one.
    mCurrentTime = std::max(mNow(), mLastTime);
    appTime.SetCurrentTime(std::chrono::system_clock::now());
    // Both ends are truncated from the start rather than the step itself, so rounding never
    // accumulates: the steps sum to the total exactly.
    const microseconds total = duration_cast<microseconds>(mCurrentTime - mStartTime);
    const microseconds previous = duration_cast<microseconds>(mLastTime - mStartTime);
    appTime.SetTotalAppTime(total);
    appTime.SetElapsedAppTime(total - previous);
}

} // namespace lorvane
