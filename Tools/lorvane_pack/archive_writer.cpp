/*
 * Replaces a folder's Pack.bin and Pack.json with new ones. Each is first written in full to a
 * temporary file named with the process id, created exclusively and synced to disk. The old index
 * is then removed, the data and index are renamed over their final names, and the folder itself is
 * synced. Any failure removes whatever temporary files still exist and rethrows the error.
 */
#include "archive_writer.h"

#include <boost/filesystem.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace lorvane::pack {

namespace fs = boost::filesystem;

namespace {

// Reads errno, so it must be built right after the call that failed.
std::runtime_error SystemError(const std::string& what, const fs::path& path) {
    return std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

// A file created exclusively, written in full and flushed to disk before it is closed.
class OutputFile {
public:
    explicit OutputFile(const fs::path& path) : mPath(path) {
        // O_EXCL makes an existing file fail, including a leftover temporary from an earlier run
        // with the same process id.
        mFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (mFd < 0) {
            throw SystemError("cannot create", path);
        }
    }
    // Reached without Close only on an exception path; the descriptor is then closed without
    // syncing.
    ~OutputFile() {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(const char* data, size_t size) {
        while (size > 0) {
            // Loops because write may store fewer bytes than asked or be interrupted by a signal.
            const ssize_t written = ::write(mFd, data, size);
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw SystemError("cannot write", mPath);
            }
            data += written;
            size -= static_cast<size_t>(written);
        }
    }

    // Clears mFd first so the destructor never closes the descriptor a second time, even when this
    // throws.
    void Close() {
        const int fd = mFd;
        mFd = -1;
        if (::fsync(fd) != 0) {
            // Saved because close may overwrite errno before SystemError reads it.
            const int error = errno;
            ::close(fd);
            errno = error;
            throw SystemError("cannot flush", mPath);
        }
        if (::close(fd) != 0) {
            throw SystemError("cannot close", mPath);
        }
    }

private:
    fs::path mPath;
    int mFd = -1;
};

// Appends the file's bytes to the output and checks the total against the size planned for the
// entry.
void CopyEntry(const PlannedEntry& entry, OutputFile& output, std::vector<char>& buffer) {
    std::ifstream input(entry.path.string(), std::ios::binary);
    if (!input.is_open()) {
        throw SystemError("cannot read", entry.path);
    }
    uint64_t copied = 0;
    while (input) {
        input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize count = input.gcount();
        if (count <= 0) {
            break;
        }
        copied += static_cast<uint64_t>(count);
        // A file that grew from 10 to 12 bytes stops here before the extra bytes are written, then
        // fails the size check below.
        if (copied > entry.size) {
            break;
        }
        output.Write(buffer.data(), static_cast<size_t>(count));
    }
    if (input.bad()) {
        throw std::runtime_error("cannot read " + entry.path.string());
    }
    if (copied != entry.size) {
        throw std::runtime_error(entry.path.string() + " changed size while it was being packed");
    }
}

// Makes the renames themselves durable.
void SyncFolder(const fs::path& folder) {
    // Failures are ignored; the renames have already taken place.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void RequireFileOrNothing(const fs::path& path) {
    // symlink_status looks at a link itself, so a symlink at either name is rejected rather than
    // followed.
    const fs::file_status status = fs::symlink_status(path);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        throw std::runtime_error(path.string() +
                                 " exists and is not a regular file; remove it and run again");
    }
}

} // namespace

void WriteArchive(const fs::path& folder, const std::vector<PlannedEntry>& entries,
                  const std::string& indexText) {
    const fs::path dataPath = folder / "Pack.bin";
    const fs::path indexPath = folder / "Pack.json";
    RequireFileOrNothing(dataPath);
    RequireFileOrNothing(indexPath);

    const std::string suffix = ".tmp-" + std::to_string(::getpid());
    const fs::path dataTemp = folder / ("Pack.bin" + suffix);
    const fs::path indexTemp = folder / ("Pack.json" + suffix);
    bool dataTempMade = false;
    bool indexTempMade = false;
    try {
        {
            OutputFile data(dataTemp);
            dataTempMade = true;
            // One 1 MiB buffer is shared by every entry.
            std::vector<char> buffer(1 << 20);
            // Entries are concatenated in vector order with nothing between them.
            for (const PlannedEntry& entry : entries) {
                CopyEntry(entry, data, buffer);
            }
            data.Close();
        }
        {
            OutputFile index(indexTemp);
            indexTempMade = true;
            index.Write(indexText.data(), indexText.size());
            index.Close();
        }
        // Without an index the engine ignores the data file, so dropping the old index first
        // means no reader ever pairs an old index with new data or the reverse.
        if (::unlink(indexPath.c_str()) != 0 && errno != ENOENT) {
            throw SystemError("cannot remove the old", indexPath);
        }
        if (::rename(dataTemp.c_str(), dataPath.c_str()) != 0) {
            throw SystemError("cannot move the new data file to", dataPath);
        }
        // Cleared after each rename so the cleanup never deletes a file already moved into place.
        dataTempMade = false;
        if (::rename(indexTemp.c_str(), indexPath.c_str()) != 0) {
            throw SystemError("cannot move the new index to", indexPath);
        }
        indexTempMade = false;
        SyncFolder(folder);
    } catch (...) {
        if (dataTempMade) {
            ::unlink(dataTemp.c_str());
        }
        if (indexTempMade) {
            ::unlink(indexTemp.c_str());
        }
        throw;
    }
}

} // namespace lorvane::pack
