#include "content_watcher.h"

#include "test_support.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

// The watch under hot reload, driven with its own clock: inotify queues events as the file
// operations return, so what a poll sees does not depend on timing.

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using detail::ContentWatcher;
using Strings = std::vector<std::string>;

class ContentWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(mDir.Path() / "Textures" / "ui");
        mDir.WriteFile("Textures/ui/button.png", std::string("old"));
        ASSERT_TRUE(mWatcher.Start(mDir.Path().string()));
    }

    // What a poll at `ms` milliseconds after the start hands out.
    Strings PollAt(int ms) {
        Strings settled;
        mWatcher.Poll(mStart + std::chrono::milliseconds(ms), settled);
        return settled;
    }

    test::TempDir mDir;
    ContentWatcher mWatcher;
    const ContentWatcher::Clock::time_point mStart = ContentWatcher::Clock::now();
};

TEST_F(ContentWatcherTest, AChangeIsHandedOutOnceQuietForTheSettleTime) {
    EXPECT_EQ(PollAt(0), Strings{}) << "nothing changed yet";
    mDir.WriteFile("Textures/ui/button.png", std::string("new"));
    EXPECT_EQ(PollAt(10), Strings{});
    // Written again before it settled: the quiet period starts again.
    mDir.WriteFile("Textures/ui/button.png", std::string("newer"));
    EXPECT_EQ(PollAt(60), Strings{});
    EXPECT_EQ(PollAt(150), Strings{});
    EXPECT_EQ(PollAt(161), Strings{"Textures/ui/button.png"});
    // Handed out once, until the reader says Done or Retry.
    EXPECT_EQ(PollAt(400), Strings{});
    mWatcher.Done("Textures/ui/button.png");
    EXPECT_EQ(PollAt(500), Strings{});
}

TEST_F(ContentWatcherTest, RenamedNewFoldersAndTheirFilesAreSeenRemovedFilesAreNot) {
    mDir.WriteFile("staged/deep/er/added.png", std::string("x"));
    fs::rename(mDir.Path() / "staged", mDir.Path() / "Textures" / "new");
    mDir.WriteFile("Textures/ui/button.png.tmp", std::string("x"));
    fs::rename(mDir.Path() / "Textures/ui/button.png.tmp", mDir.Path() / "Textures/ui/button.png");
    mDir.WriteFile("Textures/gone.png", std::string("x"));
    fs::remove(mDir.Path() / "Textures/gone.png");
    EXPECT_EQ(PollAt(0), Strings{});
    Strings settled = PollAt(200);
    std::sort(settled.begin(), settled.end());
    EXPECT_EQ(settled, (Strings{"Textures/new/deep/er/added.png", "Textures/ui/button.png",
                                "Textures/ui/button.png.tmp"}));

    // The new folder is watched itself from now on.
    for (const std::string& file : settled) {
        mWatcher.Done(file);
    }
    mDir.WriteFile("Textures/new/deep/er/added.png", std::string("y"));
    EXPECT_EQ(PollAt(200), Strings{});
    EXPECT_EQ(PollAt(301), Strings{"Textures/new/deep/er/added.png"});
}

TEST_F(ContentWatcherTest, AFileThatFailsIsRetriedUntilItStaysUnchanged) {
    static_assert(ContentWatcher::kAttempts == 3, "the sequence below counts three attempts");
    const std::string file = "Textures/ui/button.png";
    auto at = [&](int ms) { return mStart + std::chrono::milliseconds(ms); };
    mDir.WriteFile(file, std::string("half"));
    EXPECT_EQ(PollAt(0), Strings{});
    ASSERT_EQ(PollAt(100), Strings{file});
    EXPECT_TRUE(mWatcher.Retry(file, at(100)));
    EXPECT_EQ(PollAt(199), Strings{});
    ASSERT_EQ(PollAt(200), Strings{file});
    // Written on before the next attempt: the count starts again.
    mDir.WriteFile(file, std::string("half and more"));
    EXPECT_EQ(PollAt(200), Strings{});
    ASSERT_EQ(PollAt(300), Strings{file});
    EXPECT_TRUE(mWatcher.Retry(file, at(300)));
    ASSERT_EQ(PollAt(400), Strings{file});
    EXPECT_TRUE(mWatcher.Retry(file, at(400)));
    ASSERT_EQ(PollAt(500), Strings{file});
    EXPECT_FALSE(mWatcher.Retry(file, at(500))) << "unchanged through three attempts";
    EXPECT_EQ(PollAt(2000), Strings{}) << "a final failure is not tried again";

    // Until the file changes again.
    mDir.WriteFile(file, std::string("whole"));
    EXPECT_EQ(PollAt(2000), Strings{});
    EXPECT_EQ(PollAt(2100), Strings{file});
}

TEST(ContentWatcherStartTest, AMissingFolderIsNotWatched) {
    const test::TempDir dir;
    ContentWatcher watcher;
    EXPECT_FALSE(watcher.Start((dir.Path() / "none").string()));
    Strings settled{"left over"};
    watcher.Poll(ContentWatcher::Clock::now(), settled);
    EXPECT_TRUE(settled.empty());
}

} // namespace
} // namespace lorvane
