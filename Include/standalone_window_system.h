#pragma once

#include "i_window_system.h"

struct GLFWwindow;

namespace lorvane {

// A GLFW desktop window without a client API; the renderer makes its own Vulkan surface on it.
class StandaloneDesktopWindow : public IWindowSystem {
public:
    explicit StandaloneDesktopWindow(IApplication& app);
    ~StandaloneDesktopWindow() override;

    // Throws std::runtime_error when GLFW cannot start or the window cannot be opened.
    void CreateAppWindow(unsigned int width, unsigned int height,
                         const std::string& title) override;
    void PollEvents() override;
    bool ShouldClose() const override;
    // Sleeps in GLFW until an event arrives (at most 100 ms at a time). Waiting starts the
    // attached Input's next frame once, and the next PollEvents does not start another, so what
    // is pressed while minimised reaches the next Update.
    bool WaitWhileMinimized() override;
    void* GetNativeHandle() const override;
    bool IsFramebufferResized() const override;
    WindowResolution GetFramebufferSize() const override;
    void SetInput(Input* input) override;
    Input* GetInput() const { return mInput; }
    void ResetFramebufferResizedFlag() override;
    void Shutdown() override;
    const IApplication& GetApplication() override;
    WindowResolution GetFullScreenResolution() const override;

    static void FramebufferResizeCallback(GLFWwindow* window, int width, int height);
    static void KeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void CharCallback(GLFWwindow* window, unsigned int codePoint);
    static void MouseButtonCallback(GLFWwindow* window, int button, int action, int mods);
    static void CursorPositionCallback(GLFWwindow* window, double x, double y);
    static void ScrollCallback(GLFWwindow* window, double xOffset, double yOffset);

private:
    IApplication& mApp;
    GLFWwindow* mWindow = nullptr;
    bool mFramebufferResized = false;
    WindowResolution mFramebufferSize{};
    Input* mInput = nullptr;
    // Set by WaitWhileMinimized: the input frame the next PollEvents would start has begun.
    bool bInputFrameBegun = false;
    WindowResolution mFullScreenRes{};
};

} // namespace lorvane
