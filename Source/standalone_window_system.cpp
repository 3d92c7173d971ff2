#include "standalone_window_system.h"

#include "i_application.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <stdexcept>
#include <string>

namespace lorvane {

namespace {

std::string LastGlfwError() {
    const char* description = nullptr;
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
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);

    // The application's screen settings decide the window, not the arguments.
    const ScreenSettings settings = mApp.GetScreenSettings();
    if (settings.isFullScreen) {
        GLFWmonitor* monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode* mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
        if (mode == nullptr) {
            const std::string error = LastGlfwError();
            glfwTerminate();
            throw std::runtime_error("failed to create full-screen window: no primary monitor" +
                                     error);
        }
        mFullScreenRes.width = static_cast<uint32_t>(mode->width);
        mFullScreenRes.height = static_cast<uint32_t>(mode->height);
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

    glfwSetWindowUserPointer(mWindow, this);
    glfwSetFramebufferSizeCallback(mWindow, FramebufferResizeCallback);
}

void StandaloneDesktopWindow::PollEvents() { glfwPollEvents(); }

bool StandaloneDesktopWindow::ShouldClose() const { return glfwWindowShouldClose(mWindow) != 0; }

void* StandaloneDesktopWindow::GetNativeHandle() const { return mWindow; }

bool StandaloneDesktopWindow::IsFramebufferResized() const { return mFramebufferResized; }

void StandaloneDesktopWindow::ResetFramebufferResizedFlag() { mFramebufferResized = false; }

void StandaloneDesktopWindow::Shutdown() {
    if (mWindow != nullptr) {
        glfwDestroyWindow(mWindow);
        mWindow = nullptr;
    }
    glfwTerminate();
}

const IApplication& StandaloneDesktopWindow::GetApplication() { return mApp; }

WindowResolution StandaloneDesktopWindow::GetFullScreenResolution() const {
    return mFullScreenRes;
}

void StandaloneDesktopWindow::FramebufferResizeCallback(GLFWwindow* window, int /*width*/,
                                                        int /*height*/) {
    auto* self = static_cast<StandaloneDesktopWindow*>(glfwGetWindowUserPointer(window));
    self->mFramebufferResized = true;
}

} // namespace lorvane
