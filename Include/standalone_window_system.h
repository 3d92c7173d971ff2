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
    void* GetNativeHandle() const override;
    bool IsFramebufferResized() const override;
    void ResetFramebufferResizedFlag() override;
    void Shutdown() override;
    const IApplication& GetApplication() override;
    WindowResolution GetFullScreenResolution() const override;

    static void FramebufferResizeCallback(GLFWwindow* window, int width, int height);

private:
    IApplication& mApp;
    GLFWwindow* mWindow = nullptr;
    bool mFramebufferResized = false;
    WindowResolution mFullScreenRes{};
};

} // namespace lorvane
