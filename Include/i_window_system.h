#pragma once

#include <cstdint>
#include <string>

namespace lorvane {

class IApplication;
class Input;

struct WindowResolution {
    uint32_t width = 0;
    uint32_t height = 0;
};

class IWindowSystem {
public:
    // The size, title and mode come from the application's screen settings.
    virtual void CreateAppWindow(unsigned int width, unsigned int height,
                                 const std::string& title) = 0;
    virtual void PollEvents() = 0;
    virtual bool ShouldClose() const = 0;
    // Blocks while the framebuffer is 0 x 0 (minimised), handling window events so input and the
    // close button keep working; returns false when the window was closed while waiting.
    // Returns at once when the window is not minimised: true, or false if it is closed already.
    // The default calls PollEvents every 10 ms while it waits.
    virtual bool WaitWhileMinimized();
    // A GLFWwindow* for every window system used with the Vulkan renderer.
    virtual void* GetNativeHandle() const = 0;
    virtual bool IsFramebufferResized() const = 0;
    // The framebuffer's size in pixels as last reported by the window; 0 x 0 while minimised.
    virtual WindowResolution GetFramebufferSize() const = 0;
    // Where the window records keyboard and mouse events; PollEvents starts a new input frame.
    // Null (the default) records nothing. The input must outlive the window or be detached.
    virtual void SetInput(Input* input) = 0;
    virtual void ResetFramebufferResizedFlag() = 0;
    virtual void Shutdown() = 0;
    virtual const IApplication& GetApplication() = 0;
    virtual WindowResolution GetFullScreenResolution() const = 0;
    virtual ~IWindowSystem() = default;
};

} // namespace lorvane
