#pragma once

// Watches one content folder and its sub-folders for changed files, for hot reload.
// Library-private: not installed.

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

namespace lorvane::detail {

// inotify on every directory below the folder (not on files, so a file saved by writing a new
// one and renaming it over the old is seen), new sub-folders watched as they appear. A changed
// file is handed out once it has been quiet for the settle time; one that its reader could not
// take yet is retried, and given up on only after it stayed unchanged through the retries.
class ContentWatcher {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kSettleTime{100};
    // Attempts on a file that does not change before its failure is final.
    static constexpr int kAttempts = 3;

    ContentWatcher() = default;
    ~ContentWatcher();
    ContentWatcher(const ContentWatcher&) = delete;
    ContentWatcher& operator=(const ContentWatcher&) = delete;

    // Starts watching; throws std::runtime_error naming the folder when inotify refuses. A
    // missing folder is watched from nothing: false, and no call ever finds anything.
    bool Start(const std::string& folder);
    void Stop();

    // One non-blocking read of the watch; files quiet since the settle time go into `settled`
    // as paths relative to the folder with forward slashes (cleared first).
    void Poll(Clock::time_point now, std::vector<std::string>& settled);
    // The reader could not take the file: true when it is retried after another settle time,
    // false when it has not changed through kAttempts attempts and the failure is final.
    bool Retry(const std::string& file, Clock::time_point now);
    // The reader took the file: its attempts start again with its next change.
    void Done(const std::string& file);

private:
    struct Pending {
        Clock::time_point due;
        int attempts = 0;
        // The file's size and change time at the last failed attempt.
        long long size = -1;
        long long changed = -1;
    };

    // Watches the directory (relative path, empty for the folder) and every one below it;
    // files already inside a new sub-folder count as changed.
    void WatchTree(const std::string& relative, Clock::time_point now, bool filesChanged);
    void Touch(const std::string& file, Clock::time_point now);

    std::string mFolder;
    int mFd = -1;
    std::unordered_map<int, std::string> mDirectories;
    std::unordered_map<std::string, Pending> mPending;
    // The read buffer, kept so polling allocates nothing.
    std::vector<char> mBuffer;
};

} // namespace lorvane::detail
