#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct GLFWwindow;
struct xcb_connection_t;

namespace lorvane {

// Shows finished frames in an X11 window through MIT-SHM shared memory. A software Vulkan
// driver's own X11 presentation sends every frame's pixels over the X socket when the server
// lacks DRI3 (Xvfb, Xvnc), which costs more than drawing a 2D frame; this is the path GL
// programs take there.
class SharedMemoryPresenter {
public:
    SharedMemoryPresenter() = default;
    SharedMemoryPresenter(const SharedMemoryPresenter&) = delete;
    SharedMemoryPresenter& operator=(const SharedMemoryPresenter&) = delete;
    ~SharedMemoryPresenter();

    // True when the window is an X11 window on a local server that offers MIT-SHM but not
    // DRI3 with Present, with 32-bit little-endian pixels (B, G, R, unused in memory).
    bool Open(GLFWwindow* window);
    bool IsOpen() const { return mConnection != nullptr; }
    // `count` segments of width x height pixels, each a whole number of `alignment` bytes (a
    // power of two; pages at least); throws when the server cannot attach them.
    void CreateImages(uint32_t width, uint32_t height, size_t count, size_t alignment = 1);
    // Segment `index`: its pixels and its length, a whole number of the alignment.
    uint8_t* Address(size_t index) const { return mSegments.at(index).address; }
    size_t SegmentSize() const { return mSegmentSize; }
    void DestroyImages();
    // Where image `index`'s pixels go, rows of width * 4 bytes; waits until the server has
    // finished reading the image's previous frame.
    uint8_t* BeginWrite(size_t index);
    // Queues image `index` for the window and sends it.
    void Present(size_t index);
    void Close();

private:
    struct Segment {
        uint32_t id = 0;
        uint8_t* address = nullptr;
        // Sent to the server and not yet reported complete.
        bool hasPendingPut = false;
    };
    xcb_connection_t* mConnection = nullptr;
    uint32_t mWindow = 0;
    uint32_t mGc = 0;
    uint8_t mDepth = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    size_t mSegmentSize = 0;
    std::vector<Segment> mSegments;
};

} // namespace lorvane
