/*
 * Keeps the settle-and-retry watch over a non-blocking inotify descriptor. WatchTree puts a
 * directory watch on each folder and maps its watch descriptor to the folder's relative path in
 * mDirectories. Poll decodes one buffer of events into file paths and moves each file's due time
 * in mPending; a settled file is handed out and its due time is set to the far future until the
 * reader calls Done or Retry. Retry compares size and modification time with the last failed
 * attempt, so only a file that stays unchanged runs out of attempts. Start calls Stop first, so a
 * restart drops all earlier state.
 */
#include "content_watcher.h"

#include "content_names.h"

#include <boost/filesystem.hpp>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace lorvane::detail {

namespace fs = boost::filesystem;

namespace {

// IN_MODIFY too: a writer that pauses with the file open is still changing it.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE | IN_MODIFY;
// Room for many events at once; the kernel queues the rest for the next frame.
constexpr size_t kBufferSize = 64 * 1024;

// An empty directory is the watched folder itself, so its files get no leading slash: "" with
// "a.png" gives "a.png", "ui" gives "ui/a.png".
std::string Join(const std::string& directory, const char* name) {
    return directory.empty() ? std::string(name) : directory + "/" + name;
}

} // namespace

ContentWatcher::~ContentWatcher() {
    Stop();
}

bool ContentWatcher::Start(const std::string& folder) {
    Stop();
    mFolder = folder;
    boost::system::error_code error;
    if (!fs::is_directory(folder, error)) {
        return false;
    }
    // Non-blocking, so Poll's read returns at once when nothing is queued; close-on-exec keeps the
    // descriptor out of started processes.
    mFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (mFd < 0) {
        throw std::runtime_error("hot reload cannot watch \"" + folder +
                                 "\": inotify_init1 failed (" + std::strerror(errno) +
                                 "); turn \"hotReload\" off or raise the inotify limits");
    }
    // Allocated once here; Poll reads into it every frame.
    mBuffer.resize(kBufferSize);
    // Files already present at start do not count as changed.
    WatchTree({}, Clock::now(), false);
    return true;
}

void ContentWatcher::Stop() {
    if (mFd >= 0) {
        close(mFd);
    }
    mFd = -1;
    mDirectories.clear();
    mPending.clear();
}

void ContentWatcher::WatchTree(const std::string& relative, Clock::time_point now,
                               bool filesChanged) {
    const fs::path directory = relative.empty() ? fs::path(mFolder) : fs::path(mFolder) / relative;
    const int wd = inotify_add_watch(mFd, directory.c_str(), kEvents | IN_ONLYDIR);
    if (wd < 0) {
        // Gone again, or beyond the watch limit: the rest of the tree is still watched.
        std::fprintf(stderr, "[hot reload] cannot watch %s: %s\n", directory.c_str(),
                     std::strerror(errno));
        return;
    }
    // inotify returns the same descriptor for a directory that is already watched, so this
    // overwrites its entry rather than adding one.
    mDirectories[wd] = relative;
    boost::system::error_code error;
    for (fs::directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // symlink_status does not follow links, so a link is neither descended into nor touched.
        const fs::file_status status = it->symlink_status(error);
        if (fs::is_directory(status)) {
            WatchTree(Join(relative, name.c_str()), now, filesChanged);
        } else if (filesChanged && fs::is_regular_file(status)) {
            // Written before its folder was watched: no event will tell of it.
            Touch(Join(relative, name.c_str()), now);
        }
    }
}

void ContentWatcher::Touch(const std::string& file, Clock::time_point now) {
    // operator[] creates a default entry for a new file and keeps the attempts and stored size and
    // time of a pending one; only the due time moves, so each new event restarts the settle time.
    Pending& pending = mPending[file];
    pending.due = now + kSettleTime;
}

void ContentWatcher::Poll(Clock::time_point now, std::vector<std::string>& settled) {
    settled.clear();
    if (mFd < 0) {
        return;
    }
    // With nothing queued, a non-blocking read returns -1 and the loop is skipped; pending files
    // are still checked below.
    const ssize_t length = read(mFd, mBuffer.data(), mBuffer.size());
    for (ssize_t offset = 0; length > 0 && offset < length;) {
        inotify_event event{};
        // The header is copied into a local; the name follows it in event.len bytes, padded by the
        // kernel, which is what the offset steps past.
        std::memcpy(&event, mBuffer.data() + offset, sizeof(event));
        const char* name = mBuffer.data() + offset + sizeof(inotify_event);
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            // Events were lost: every file counts as changed.
            WatchTree({}, now, true);
            continue;
        }
        if ((event.mask & IN_IGNORED) != 0) {
            // The kernel dropped this watch, for example because its directory was removed; later
            // events for the descriptor are skipped.
            mDirectories.erase(event.wd);
            continue;
        }
        const auto directory = mDirectories.find(event.wd);
        // An event without a name concerns the watched directory itself, not a file in it.
        if (directory == mDirectories.end() || event.len == 0) {
            continue;
        }
        const std::string path = Join(directory->second, name);
        if (!IsNameInsideFolder(path)) {
            continue;
        }
        if ((event.mask & IN_ISDIR) != 0) {
            if ((event.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                // A folder created or moved in: its files count as changed, since some may have
                // been written before its watch existed.
                WatchTree(path, now, true);
            }
        } else if ((event.mask & IN_DELETE) != 0) {
            // A removed file keeps its last version; nothing to load.
            mPending.erase(path);
        } else {
            // Every other file event, whether modify, close after write, create or move in,
            // restarts that file's settle time.
            Touch(path, now);
        }
    }
    for (auto& [file, pending] : mPending) {
        // A file touched at t is handed out by the first poll at or after t + 100 ms; another
        // event before then makes it wait a full settle time from the newest event.
        if (pending.due <= now) {
            settled.push_back(file);
            // Handed out: the reader says Done or Retry.
            pending.due = Clock::time_point::max();
        }
    }
}

bool ContentWatcher::Retry(const std::string& file, Clock::time_point now) {
    const auto found = mPending.find(file);
    if (found == mPending.end()) {
        return false;
    }
    Pending& pending = found->second;
    struct stat info {};
    const fs::path path = fs::path(mFolder) / file;
    // A file that cannot be stat'ed has size and time -1, the same as a fresh entry's values, so
    // on a first retry it counts as unchanged.
    const long long size =
        stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
    const long long changed =
        size < 0
            ? -1
            : static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    if (size != pending.size || changed != pending.changed) {
        // Still being written: the count starts again.
        pending.attempts = 0;
        pending.size = size;
        pending.changed = changed;
    }
    // With kAttempts at 3, the reader's first failure counts 1 and the second counts 2, both
    // returning true; the third unchanged failure reaches 3, erases the entry and returns false.
    if (++pending.attempts >= kAttempts) {
        mPending.erase(found);
        return false;
    }
    // Due again one settle time later, so the first poll past then hands the file out once more.
    pending.due = now + kSettleTime;
    return true;
}

void ContentWatcher::Done(const std::string& file) {
    // Erasing drops the attempts and stored size, so the next event for the file starts a fresh
    // entry.
    mPending.erase(file);
}

} // namespace lorvane::detail
