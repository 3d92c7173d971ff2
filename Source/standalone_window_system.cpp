/*
 * Desktop window on GLFW with no client API context. CreateAppWindow sizes the window from the
 * application's screen settings and stores this object as the window's user pointer. It installs
 * static callbacks that forward keys, characters, mouse buttons, cursor and scroll to the Input
 * set by SetInput, and it records framebuffer resizes for the caller to poll and reset. PollEvents
 * and WaitWhileMinimized share bInputFrameBegun so a frame's input is begun once, whether or not
 * the loop waited while minimized. Shutdown destroys the window and terminates GLFW.
 */
#include "standalone_window_system.h"

#include "i_application.h"
#include "input.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <stdexcept>
#include <string>

namespace lorvane {

namespace {

std::string LastGlfwError() {
    const char* description = nullptr;
    // glfwGetError returns and clears the last error; the description stays null when there is
    // none, which gives an empty suffix.
    glfwGetError(&description);
    return description != nullptr ? std::string(" (") + description + ")" : std::string();
}

} // namespace

StandaloneDesktopWindow::StandaloneDesktopWindow(IApplication& app) : mApp(app) {}

// The window is released by Shutdown, never by the destructor.
StandaloneDesktopWindow::~StandaloneDesktopWindow() = default;

void StandaloneDesktopWindow::CreateAppWindow(unsigned int /*width*/, unsigned int /*height*/,
                                              const std::string& /*title*/) {
    if (glfwInit() != GLFW_TRUE) {
        throw std::runtime_error("failed to initialize GLFW" + LastGlfwError() +
                                 ": a graphical display is needed (is DISPLAY set?)");
    }
    // No OpenGL or OpenGL ES context is created for the window.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);

    // The application's screen settings decide the window, not the arguments.
    const ScreenSettings settings = mApp.GetScreenSettings();
    if (settings.isFullScreen) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        // A missing monitor and a failed mode query both end here; GLFW is terminated before
        // throwing because glfwInit has already succeeded.
        const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
        if (mode == nullptr) {
            const std::string error = LastGlfwError();
            glfwTerminate();
            throw std::runtime_error("failed to create full-screen window: no primary monitor" +
                                     error);
        }
        // The full-screen resolution is recorded only in this branch and keeps its default in
        // windowed mode.
        mFullScreenRes.width = static_cast<uint32_t>(mode->width);
        mFullScreenRes.height = static_cast<uint32_t>(mode->height);
        // Passing the monitor opens the window full screen at the monitor's current video mode.
        mWindow = glfwCreateWindow(mode->width, mode->height, settings.name.c_str(), monitor,
                                   nullptr);
    } else {
        mWindow = glfwCreateWindow(static_cast<int>(settings.width),
                                   static_cast<int>(settings.height), settings.name.c_str(),
                                   nullptr, nullptr);
    }
    if (mWindow == nullptr) {
        const std::string error = LastGlfwError();
        glfwTerminate();
        throw std::runtime_error("failed to create window" + error +
                                 ": a graphical display is needed (is DISPLAY set?)");
    }

    // The static callbacks find this object through the user pointer, so it is set before they are
    // installed and the object must outlive the window.
    glfwSetWindowUserPointer(mWindow, this);
    glfwSetFramebufferSizeCallback(mWindow, FramebufferResizeCallback);
    glfwSetKeyCallback(mWindow, KeyCallback);
    glfwSetCharCallback(mWindow, CharCallback);
    glfwSetMouseButtonCallback(mWindow, MouseButtonCallback);
    glfwSetCursorPosCallback(mWindow, CursorPositionCallback);
    glfwSetScrollCallback(mWindow, ScrollCallback);

    int framebufferWidth = 0;
    int framebufferHeight = 0;
    // The framebuffer size can differ from the window size in screen coordinates, e.g. on high-DPI
    // displays, so it is queried rather than taken from the settings.
    glfwGetFramebufferSize(mWindow, &framebufferWidth, &framebufferHeight);
    mFramebufferSize = {static_cast<uint32_t>(framebufferWidth),
                        static_cast<uint32_t>(framebufferHeight)};
    // Seeds the cursor position so Input has one before the first move event; with no Input set
    // yet this is skipped.
    if (mInput != nullptr) {
        double x = 0.0;
        double y = 0.0;
        glfwGetCursorPos(mWindow, &x, &y);
        mInput->OnCursorPosition(glm::vec2(static_cast<float>(x), static_cast<float>(y)));
    }
}

void StandaloneDesktopWindow::PollEvents() {
    // Skipped when WaitWhileMinimized already began this frame; the flag is cleared so the next
    // frame begins normally.
    if (mInput != nullptr && !bInputFrameBegun) {
        mInput->BeginFrame();
    }
    bInputFrameBegun = false;
    glfwPollEvents();
}

bool StandaloneDesktopWindow::WaitWhileMinimized() {
    // A zero-area framebuffer, as reported by the resize callback, counts as minimized.
    auto minimized = [this] { return mFramebufferSize.width == 0 || mFramebufferSize.height == 0; };
    if (ShouldClose()) {
        return false;
    }
    if (!minimized()) {
        return true;
    }
    // The frame loop has already read this frame's input (the renderer waits while drawing), so
    // events from here on belong to the next frame. Starting an input frame per event instead
    // would forget a press before any Update saw it.
    if (mInput != nullptr && !bInputFrameBegun) {
        mInput->BeginFrame();
    }
    bInputFrameBegun = true;
    // The close button and a restore arrive as events and end the wait at once; the timeout
    // only bounds how late a close requested without an event (another thread) is noticed.
    while (minimized() && !ShouldClose()) {
        glfwWaitEventsTimeout(0.1);
    }
    // False when the wait ended because of a close, true after a restore.
    return !ShouldClose();
}

// Needs a live window, i.e. a call after CreateAppWindow and before Shutdown.
bool StandaloneDesktopWindow::ShouldClose() const { return glfwWindowShouldClose(mWindow) != 0; }

void* StandaloneDesktopWindow::GetNativeHandle() const { return mWindow; }

bool StandaloneDesktopWindow::IsFramebufferResized() const { return mFramebufferResized; }

void StandaloneDesktopWindow::ResetFramebufferResizedFlag() { mFramebufferResized = false; }

WindowResolution StandaloneDesktopWindow::GetFramebufferSize() const { return mFramebufferSize; }

void StandaloneDesktopWindow::SetInput(Input* input) { mInput = input; }

void StandaloneDesktopWindow::Shutdown() {
    if (mWindow != nullptr) {
        glfwDestroyWindow(mWindow);
        mWindow = nullptr;
    }
    // Runs even without a window, pairing the glfwInit made in CreateAppWindow.
    glfwTerminate();
}

const IApplication& StandaloneDesktopWindow::GetApplication() { return mApp; }

WindowResolution StandaloneDesktopWindow::GetFullScreenResolution() const {
    return mFullScreenRes;
}

void StandaloneDesktopWindow::FramebufferResizeCallback(GLFWwindow* window, int width,
                                                        int height) {
    auto* self = static_cast<StandaloneDesktopWindow*>(glfwGetWindowUserPointer(window));
    // Cleared only by ResetFramebufferResizedFlag; a zero size stored here is what
    // WaitWhileMinimized treats as minimized.
    self->mFramebufferResized = true;
    self->mFramebufferSize = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

namespace {

Input* InputOf(GLFWwindow* window) {
    auto* self = static_cast<StandaloneDesktopWindow*>(glfwGetWindowUserPointer(window));
    // A null user pointer or no Input set makes the callbacks drop the event.
    return self != nullptr ? self->GetInput() : nullptr;
}

} // namespace

void StandaloneDesktopWindow::KeyCallback(GLFWwindow* window, int key, int /*scancode*/,
                                          int action, int /*mods*/) {
    if (Input* input = InputOf(window)) {
        // The GLFW action value is cast directly, so Input::Action relies on GLFW's release, press
        // and repeat numbers.
        input->OnKey(key, static_cast<Input::Action>(action));
    }
}

void StandaloneDesktopWindow::CharCallback(GLFWwindow* window, unsigned int codePoint) {
    if (Input* input = InputOf(window)) {
        input->OnCharacter(codePoint);
    }
}

void StandaloneDesktopWindow::MouseButtonCallback(GLFWwindow* window, int button, int action,
                                                  int /*mods*/) {
    if (Input* input = InputOf(window)) {
        input->OnMouseButton(button, static_cast<Input::Action>(action));
    }
}

void StandaloneDesktopWindow::CursorPositionCallback(GLFWwindow* window, double x, double y) {
    if (Input* input = InputOf(window)) {
        // Cursor positions are in screen coordinates relative to the content area, not framebuffer
        // pixels.
        input->OnCursorPosition(glm::vec2(static_cast<float>(x), static_cast<float>(y)));
    }
}

void StandaloneDesktopWindow::ScrollCallback(GLFWwindow* window, double xOffset, double yOffset) {
    if (Input* input = InputOf(window)) {
        input->OnScroll(glm::vec2(static_cast<float>(xOffset), static_cast<float>(yOffset)));
    }
}

} // namespace lorvane
