#include "standalone_window_system.h"

#include "i_application.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace lorvane {
namespace {

// Only the screen settings matter to the window.
class SettingsApp : public IApplication {
public:
    explicit SettingsApp(ScreenSettings settings) : mSettings(std::move(settings)) {}
    void Initialize() override {}
    void Run() override {}
    void Update(float) override {}
    void Draw() override {}
    void Shutdown() override {}
    ScreenSettings GetScreenSettings() const override { return mSettings; }

private:
    ScreenSettings mSettings;
};

ScreenSettings Windowed(uint32_t width, uint32_t height, const std::string& name) {
    ScreenSettings settings;
    settings.name = name;
    settings.isFullScreen = false;
    settings.width = width;
    settings.height = height;
    return settings;
}

// Pumps events until the condition holds; the X server answers asynchronously.
template <typename Condition>
bool PumpUntil(StandaloneDesktopWindow& window, Condition condition) {
    for (int i = 0; i < 200 && !condition(); ++i) {
        window.PollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

TEST(StandaloneDesktopWindowTest, WindowedTakesSizeAndTitleFromTheApplication) {
    SettingsApp app(Windowed(800, 600, "Lorvane window test"));
    StandaloneDesktopWindow window(app);
    EXPECT_EQ(window.GetNativeHandle(), nullptr);

    // The arguments are ignored in favour of the application's settings.
    window.CreateAppWindow(1, 1, "ignored");
    auto* glfwWindow = static_cast<GLFWwindow*>(window.GetNativeHandle());
    ASSERT_NE(glfwWindow, nullptr);

    int width = 0, height = 0;
    glfwGetWindowSize(glfwWindow, &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_EQ(glfwGetWindowAttrib(glfwWindow, GLFW_RESIZABLE), GLFW_TRUE);
    EXPECT_EQ(glfwGetWindowAttrib(glfwWindow, GLFW_CLIENT_API), GLFW_NO_API);
    EXPECT_EQ(window.GetFullScreenResolution().width, 0u);
    EXPECT_EQ(window.GetFullScreenResolution().height, 0u);
    EXPECT_EQ(&window.GetApplication(), &app);
    EXPECT_FALSE(window.ShouldClose());

    glfwSetWindowShouldClose(glfwWindow, GLFW_TRUE);
    EXPECT_TRUE(window.ShouldClose());
    window.Shutdown();
}

TEST(StandaloneDesktopWindowTest, ResizeRaisesTheFlagUntilReset) {
    SettingsApp app(Windowed(320, 240, "resize"));
    StandaloneDesktopWindow window(app);
    window.CreateAppWindow(320, 240, "resize");
    auto* glfwWindow = static_cast<GLFWwindow*>(window.GetNativeHandle());
    PumpUntil(window, [] { return false; }); // let the initial configure events pass
    window.ResetFramebufferResizedFlag();
    EXPECT_FALSE(window.IsFramebufferResized());

    glfwSetWindowSize(glfwWindow, 500, 400);
    EXPECT_TRUE(PumpUntil(window, [&] { return window.IsFramebufferResized(); }));
    int width = 0, height = 0;
    glfwGetFramebufferSize(glfwWindow, &width, &height);
    EXPECT_EQ(width, 500);
    EXPECT_EQ(height, 400);

    // Further events leave the flag raised; only the reset clears it.
    PumpUntil(window, [] { return false; });
    EXPECT_TRUE(window.IsFramebufferResized());
    window.ResetFramebufferResizedFlag();
    EXPECT_FALSE(window.IsFramebufferResized());
    window.Shutdown();
}

TEST(StandaloneDesktopWindowTest, FullScreenUsesThePrimaryMonitorMode) {
    ScreenSettings settings = Windowed(0, 0, "full screen");
    settings.isFullScreen = true;
    SettingsApp app(settings);
    StandaloneDesktopWindow window(app);
    window.CreateAppWindow(0, 0, "full screen");

    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(mode, nullptr);
    EXPECT_GT(mode->width, 0);
    EXPECT_EQ(window.GetFullScreenResolution().width, static_cast<uint32_t>(mode->width));
    EXPECT_EQ(window.GetFullScreenResolution().height, static_cast<uint32_t>(mode->height));
    auto* glfwWindow = static_cast<GLFWwindow*>(window.GetNativeHandle());
    EXPECT_EQ(glfwGetWindowMonitor(glfwWindow), glfwGetPrimaryMonitor());
    window.Shutdown();
}

} // namespace
} // namespace lorvane
