#include "shared_memory_presenter.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace lorvane {

namespace {

template <typename T> struct FreeDeleter {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter<T>>;

bool HasExtension(xcb_connection_t* connection, const char* name) {
    const xcb_query_extension_cookie_t cookie =
        xcb_query_extension(connection, static_cast<uint16_t>(std::strlen(name)), name);
    const Reply<xcb_query_extension_reply_t> reply(
        xcb_query_extension_reply(connection, cookie, nullptr));
    return reply && reply->present;
}

// Bits per pixel of the server's ZPixmap images of `depth`, 0 when it has none.
uint8_t BitsPerPixel(xcb_connection_t* connection, uint8_t depth) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    for (xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup); it.rem;
         xcb_format_next(&it)) {
        if (it.data->depth == depth) {
            return it.data->bits_per_pixel;
        }
    }
    return 0;
}

} // namespace

SharedMemoryPresenter::~SharedMemoryPresenter() {
    Close();
}

bool SharedMemoryPresenter::Open(GLFWwindow* window) {
    Close();
    if (window == nullptr || glfwGetX11Display() == nullptr) {
        return false;
    }
    const xcb_window_t xWindow = static_cast<xcb_window_t>(glfwGetX11Window(window));
    if (xWindow == 0) {
        return false;
    }
    // A connection of our own, to the display GLFW opened, keeps our events out of its queue.
    xcb_connection_t* connection = xcb_connect(DisplayString(glfwGetX11Display()), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    auto refuse = [&]() {
        xcb_disconnect(connection);
        return false;
    };
    // With DRI3 and Present the driver shares memory with the server itself.
    if (!HasExtension(connection, "MIT-SHM") ||
        (HasExtension(connection, "DRI3") && HasExtension(connection, "Present"))) {
        return refuse();
    }
    // Detaching the unknown segment 0 fails with BadRequest on a server that cannot see our
    // memory (a remote one) and with another error on a local one.
    const Reply<xcb_generic_error_t> detach(
        xcb_request_check(connection, xcb_shm_detach_checked(connection, 0)));
    if (detach && detach->error_code == XCB_REQUEST) {
        return refuse();
    }
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, xWindow), nullptr));
    if (!geometry || (geometry->depth != 24 && geometry->depth != 32) ||
        BitsPerPixel(connection, geometry->depth) != 32 ||
        xcb_get_setup(connection)->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return refuse();
    }
    mConnection = connection;
    mWindow = xWindow;
    mDepth = geometry->depth;
    mGc = xcb_generate_id(mConnection);
    xcb_create_gc(mConnection, mGc, mWindow, 0, nullptr);
    return true;
}

void SharedMemoryPresenter::CreateImages(uint32_t width, uint32_t height, size_t count,
                                         size_t alignment) {
    DestroyImages();
    mWidth = width;
    mHeight = height;
    // shmat places segments on page boundaries; their lengths are rounded here so that the
    // whole segment can be handed to a device that imports host memory in larger units.
    const size_t unit = std::max<size_t>(alignment, static_cast<size_t>(sysconf(_SC_PAGESIZE)));
    const size_t size = (static_cast<size_t>(width) * height * 4 + unit - 1) / unit * unit;
    mSegmentSize = size;
    for (size_t i = 0; i < count; ++i) {
        const int shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (shmId < 0) {
            DestroyImages();
            throw std::runtime_error("failed to create shared memory for presenting frames (" +
                                     std::to_string(size) + " bytes)!");
        }
        void* address = shmat(shmId, nullptr, 0);
        Segment segment;
        segment.id = xcb_generate_id(mConnection);
        const Reply<xcb_generic_error_t> error(
            address == reinterpret_cast<void*>(-1)
                ? nullptr
                : xcb_request_check(mConnection,
                                    xcb_shm_attach_checked(mConnection, segment.id, shmId, 1)));
        // Marked for removal now: it goes once both sides have detached, even after a crash.
        shmctl(shmId, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1) || error) {
            if (address != reinterpret_cast<void*>(-1)) {
                shmdt(address);
            }
            DestroyImages();
            throw std::runtime_error(
                "the X server could not attach shared memory for presenting frames");
        }
        segment.address = static_cast<uint8_t*>(address);
        mSegments.push_back(segment);
    }
}

void SharedMemoryPresenter::DestroyImages() {
    if (mSegments.empty()) {
        return;
    }
    // The server must be done reading before the memory goes.
    std::free(xcb_get_input_focus_reply(mConnection, xcb_get_input_focus(mConnection), nullptr));
    for (Segment& segment : mSegments) {
        xcb_shm_detach(mConnection, segment.id);
        shmdt(segment.address);
    }
    mSegments.clear();
    xcb_flush(mConnection);
}

uint8_t* SharedMemoryPresenter::BeginWrite(size_t index) {
    Segment& segment = mSegments.at(index);
    while (segment.hasPendingPut) {
        xcb_generic_event_t* event = xcb_wait_for_event(mConnection);
        if (event == nullptr) {
            throw std::runtime_error("lost the connection to the X server while presenting");
        }
        const uint8_t type = event->response_type & 0x7f;
        const xcb_query_extension_reply_t* shm = xcb_get_extension_data(mConnection, &xcb_shm_id);
        if (type == shm->first_event + XCB_SHM_COMPLETION) {
            const auto* done = reinterpret_cast<xcb_shm_completion_event_t*>(event);
            for (Segment& other : mSegments) {
                if (other.id == done->shmseg) {
                    other.hasPendingPut = false;
                }
            }
        } else if (type == 0) {
            // A put that failed (the window is gone) completes nothing; none is waited for.
            for (Segment& other : mSegments) {
                other.hasPendingPut = false;
            }
        }
        std::free(event);
    }
    return segment.address;
}

void SharedMemoryPresenter::Present(size_t index) {
    Segment& segment = mSegments.at(index);
    xcb_shm_put_image(mConnection, mWindow, mGc, static_cast<uint16_t>(mWidth),
                      static_cast<uint16_t>(mHeight), 0, 0, static_cast<uint16_t>(mWidth),
                      static_cast<uint16_t>(mHeight), 0, 0, mDepth, XCB_IMAGE_FORMAT_Z_PIXMAP, 1,
                      segment.id, 0);
    segment.hasPendingPut = true;
    xcb_flush(mConnection);
}

void SharedMemoryPresenter::Close() {
    if (mConnection == nullptr) {
        return;
    }
    DestroyImages();
    xcb_free_gc(mConnection, mGc);
    xcb_disconnect(mConnection);
    mConnection = nullptr;
}

} // namespace lorvane
