#pragma once

#include "image_data.h"

#include <boost/filesystem.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GLFWwindow;

namespace lorvane::test {

// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const boost::filesystem::path& Path() const { return mPath; }
    // Creates the parent folders and writes the bytes; returns the file's path.
    boost::filesystem::path WriteFile(const std::string& relativePath,
                                      const std::string& bytes) const;
    boost::filesystem::path WriteFile(const std::string& relativePath,
                                      const std::vector<unsigned char>& bytes) const;

private:
    boost::filesystem::path mPath;
};

// Changes the process's working directory for the lifetime of the object.
class ScopedCurrentPath {
public:
    explicit ScopedCurrentPath(const boost::filesystem::path& path);
    ~ScopedCurrentPath();
    ScopedCurrentPath(const ScopedCurrentPath&) = delete;
    ScopedCurrentPath& operator=(const ScopedCurrentPath&) = delete;

private:
    boost::filesystem::path mPrevious;
};

// Redirects a file descriptor (1 or 2) into a file, so output from C, C++ and the Vulkan
// layers is caught alike. Text() stops the capture and returns what was written.
class CapturedOutput {
public:
    explicit CapturedOutput(int fd);
    ~CapturedOutput();
    CapturedOutput(const CapturedOutput&) = delete;
    CapturedOutput& operator=(const CapturedOutput&) = delete;

    std::string Text();

private:
    void Stop();

    int mFd;
    int mSavedFd = -1;
    std::string mFile;
    std::string mText;
};

// Lines the validation layer reports as errors or warnings. The loader's informational lines
// carry the same "validation layer: " prefix and are not counted.
std::vector<std::string> ValidationMessages(const std::string& stderrText);

// RGBA8 pixels of what the X server shows in the window, row-major, top row first.
struct WindowPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* At(uint32_t x, uint32_t y) const { return &rgba[(y * width + x) * 4]; }
};
// The window's last presented frame, read back with the CaptureFrame of whatever draws into it:
// GpuTest and TestApp register theirs, other code with RegisterFrameCapture. Throws when nothing
// is registered for the window.
WindowPixels ReadWindowPixels(GLFWwindow* window);
// What the X server shows in the window, read through X; for tests about the window itself.
WindowPixels ReadXServerPixels(GLFWwindow* window);
WindowPixels ToWindowPixels(const ImageData& image);
// A linear value in [0, 1] (clamped) as an sRGB target stores it, 0-255.
uint8_t SrgbByte(float linear);

// Makes `capture` answer ReadWindowPixels for the window, until unregistered.
void RegisterFrameCapture(GLFWwindow* window, std::function<ImageData()> capture);
void UnregisterFrameCapture(GLFWwindow* window);

// Reads a whole file into memory; empty when it cannot be read.
std::vector<unsigned char> ReadFileBytes(const boost::filesystem::path& path);

// Copies a folder tree; throws when a file is already there.
void CopyFolder(const boost::filesystem::path& from, const boost::filesystem::path& to);

} // namespace lorvane::test
