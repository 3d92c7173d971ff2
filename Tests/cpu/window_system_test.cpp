/*
 * Checks the default WaitWhileMinimized of IWindowSystem using a recording window whose
 * framebuffer, closed flag and poll-driven restore or close are set per case. A framebuffer with
 * zero width or zero height counts as minimised. The wait returns true only when the window is
 * restored and still open. Every case checks the return value, the exact poll count and that the
 * call log holds only PollEvents, once per poll.
 */
#include "i_window_system.h"

#include "recording_doubles.h"

#include <gtest/gtest.h>

namespace lorvane {
namespace {

using test::CallLog;
using test::RecordingWindow;

// A window that a PollEvents can also restore: from poll number restoredAtPoll on, the
// framebuffer reports restoredSize.
class RestoringWindow : public RecordingWindow {
public:
    using RecordingWindow::RecordingWindow;

    void PollEvents() override {
        RecordingWindow::PollEvents();
        // This runs after the base poll, so poll number restoredAtPoll itself already reports
        // restoredSize; with restoredAtPoll 2, the second poll ends the wait. A value of 0 never
        // restores.
        if (restoredAtPoll > 0 && polls >= restoredAtPoll) {
            framebuffer = restoredSize;
        }
    }

    int restoredAtPoll = 0;
    WindowResolution restoredSize{640, 480};
};

TEST(WindowSystemTest, DefaultWaitPollsUntilTheWindowIsRestoredOrClosed) {
    constexpr int kNever = 1000;
    struct Case {
        const char* name;
        WindowResolution framebuffer;
        bool closedBefore;
        int closedAtPoll;
        int restoredAtPoll; // 0: never
        bool expected;
        int expectedPolls;
    };
    const Case cases[] = {
        {"not minimised", {640, 480}, false, kNever, 0, true, 0},
        {"closed before waiting", {640, 480}, true, kNever, 0, false, 0},
        {"minimised and closed before waiting", {0, 0}, true, kNever, 0, false, 0},
        {"minimised, then closed", {0, 0}, false, 3, 0, false, 3},
        {"minimised, then restored", {0, 0}, false, kNever, 2, true, 2},
        {"no height counts as minimised", {800, 0}, false, kNever, 1, true, 1},
        {"no width counts as minimised", {0, 600}, false, 2, 0, false, 2},
        {"restored and closed by the same events", {0, 0}, false, 2, 2, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallLog log;
        RestoringWindow window(log);
        window.framebuffer = c.framebuffer;
        window.closed = c.closedBefore;
        // The window closes on poll closedAtPoll. For "minimised, then closed", closedAtPoll 3
        // gives openIterations 2, and three polls are expected. kNever keeps the window open for
        // every case.
        window.openIterations = c.closedAtPoll - 1;
        window.restoredAtPoll = c.restoredAtPoll;

        IWindowSystem& asInterface = window;
        EXPECT_EQ(asInterface.WaitWhileMinimized(), c.expected);
        // Not one poll after the window was restored or closed.
        EXPECT_EQ(window.polls, c.expectedPolls);
        // The log must hold exactly expectedPolls PollEvents entries, so the wait makes no other
        // call on the window.
        EXPECT_EQ(log, CallLog(static_cast<size_t>(c.expectedPolls), "PollEvents"));
    }
}

} // namespace
} // namespace lorvane
