/*
 * Shared test helpers for files, captured output and pixel readback. TempDir makes a uniquely
 * named folder under the temp directory and removes it on destruction, ScopedCurrentPath restores
 * the working directory it replaced, and CapturedOutput points a file descriptor at a temporary
 * file until Stop puts the original back and reads what was written. Window pixels come either
 * straight from X or from a per-window capture function kept in a static map, so ReadWindowPixels
 * works only between RegisterFrameCapture and UnregisterFrameCapture for that window.
 */
#include "test_support.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace lorvane::test {

namespace fs = boost::filesystem;

TempDir::TempDir() {
    mPath = fs::temp_directory_path() / fs::unique_path("lorvane-test-%%%%-%%%%-%%%%");
    fs::create_directories(mPath);
    // canonical needs an existing path, so it runs after the folder is made; it also resolves any
    // symbolic links in the temp path.
    mPath = fs::canonical(mPath);
}

TempDir::~TempDir() {
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind.
    boost::system::error_code ignored;
    fs::remove_all(mPath, ignored);
}

fs::path TempDir::WriteFile(const std::string& relativePath, const std::string& bytes) const {
    const fs::path path = mPath / relativePath;
    fs::create_directories(path.parent_path());
    // trunc replaces an existing file; a failed open or write leaves the stream failed, which
    // throws below.
    std::ofstream out(path.string(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("test could not write " + path.string());
    }
    return path;
}

fs::path TempDir::WriteFile(const std::string& relativePath,
                            const std::vector<unsigned char>& bytes) const {
    return WriteFile(relativePath, std::string(bytes.begin(), bytes.end()));
}

ScopedCurrentPath::ScopedCurrentPath(const fs::path& path) : mPrevious(fs::current_path()) {
    fs::current_path(path);
}

ScopedCurrentPath::~ScopedCurrentPath() {
    boost::system::error_code ignored;
    fs::current_path(mPrevious, ignored);
}

CapturedOutput::CapturedOutput(int fd) : mFd(fd) {
    char name[] = "/tmp/lorvane-capture-XXXXXX";
    // mkstemp rewrites the X characters of name in place and creates the file, so mFile receives
    // the real name.
    const int fileFd = mkstemp(name);
    if (fileFd < 0) {
        throw std::runtime_error("test could not create a capture file");
    }
    mFile = name;
    // Flushing the C++ streams and every C stream first sends output buffered before the capture
    // to the old target, not into the file.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // dup keeps the original target for Stop; once dup2 has pointed mFd at the file, fileFd is a
    // spare reference and is closed.
    mSavedFd = dup(mFd);
    dup2(fileFd, mFd);
    close(fileFd);
}

CapturedOutput::~CapturedOutput() {
    Stop();
    std::remove(mFile.c_str());
}

void CapturedOutput::Stop() {
    // A saved descriptor of -1 marks the capture as stopped, so Text and the destructor can both
    // call Stop and later calls keep the text read the first time.
    if (mSavedFd < 0) {
        return;
    }
    // Flush again so text still buffered reaches the file before the descriptor is restored.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    dup2(mSavedFd, mFd);
    close(mSavedFd);
    mSavedFd = -1;
    std::ifstream in(mFile, std::ios::binary);
    mText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string CapturedOutput::Text() {
    Stop();
    return mText;
}

std::vector<std::string> ValidationMessages(const std::string& stderrText) {
    std::vector<std::string> messages;
    std::istringstream lines(stderrText);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("validation layer: Validation ", 0) == 0) {
            messages.push_back(line);
        }
    }
    return messages;
}

WindowPixels ReadXServerPixels(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    const Window xWindow = glfwGetX11Window(window);
    if (display == nullptr || xWindow == 0) {
        throw std::runtime_error("no X11 window to read back");
    }
    // XSync waits until the server has handled pending requests, so the image includes the latest
    // drawing.
    XSync(display, False);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, xWindow, &attributes);
    XImage* image = XGetImage(display, xWindow, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        throw std::runtime_error("XGetImage failed");
    }
    WindowPixels pixels;
    pixels.width = static_cast<uint32_t>(attributes.width);
    pixels.height = static_cast<uint32_t>(attributes.height);
    pixels.rgba.resize(static_cast<size_t>(pixels.width) * pixels.height * 4);
    for (uint32_t y = 0; y < pixels.height; ++y) {
        for (uint32_t x = 0; x < pixels.width; ++x) {
            const unsigned long value = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            uint8_t* out = &pixels.rgba[(static_cast<size_t>(y) * pixels.width + x) * 4];
            // Each channel is masked and shifted by 16, 8 or 0 bits: with masks 0xff0000, 0xff00
            // and 0xff, the value 0xff8000 gives red 255, green 128, blue 0; alpha is set opaque.
            out[0] = static_cast<uint8_t>((value & image->red_mask) >> 16);
            out[1] = static_cast<uint8_t>((value & image->green_mask) >> 8);
            out[2] = static_cast<uint8_t>(value & image->blue_mask);
            out[3] = 255;
        }
    }
    XDestroyImage(image);
    return pixels;
}

namespace {

std::map<GLFWwindow*, std::function<ImageData()>>& FrameCaptures() {
    // Built on the first call; registering a window again replaces its capture.
    static std::map<GLFWwindow*, std::function<ImageData()>> captures;
    return captures;
}

} // namespace

void RegisterFrameCapture(GLFWwindow* window, std::function<ImageData()> capture) {
    FrameCaptures()[window] = std::move(capture);
}

void UnregisterFrameCapture(GLFWwindow* window) {
    FrameCaptures().erase(window);
}

uint8_t SrgbByte(float linear) {
    // Clamps, then applies the sRGB curve: 0.5 becomes 1.055 * 0.5^(1/2.4) - 0.055 ≈ 0.735, and
    // 0.735 * 255 rounds to 188; values up to 0.0031308 use the linear segment.
    linear = std::min(std::max(linear, 0.0f), 1.0f);
    const float encoded =
        linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return static_cast<uint8_t>(std::lround(encoded * 255.0f));
}

WindowPixels ToWindowPixels(const ImageData& image) {
    WindowPixels pixels;
    pixels.width = image.GetWidth();
    pixels.height = image.GetHeight();
    pixels.rgba = image.GetImageDataRGBA();
    return pixels;
}

WindowPixels ReadWindowPixels(GLFWwindow* window) {
    const auto found = FrameCaptures().find(window);
    if (found == FrameCaptures().end()) {
        throw std::runtime_error("no frame capture registered for this window");
    }
    return ToWindowPixels(found->second());
}

std::vector<unsigned char> ReadFileBytes(const fs::path& path) {
    // A file that cannot be opened yields an empty range, hence an empty vector.
    std::ifstream in(path.string(), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

void CopyFolder(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    // Recurses into subfolders as it meets them; copy_file with default options fails when the
    // target exists, which throws.
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        const fs::path target = to / entry.path().filename();
        if (fs::is_directory(entry.path())) {
            CopyFolder(entry.path(), target);
        } else {
            fs::copy_file(entry.path(), target);
        }
    }
}

} // namespace lorvane::test
