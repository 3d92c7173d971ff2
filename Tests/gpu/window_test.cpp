#include "standalone_window_system.h"

#include "gpu_fixture.h"
#include "i_application.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>


namespace lorvane {
namespace {

using test::PumpEventsUntil;
using SettingsApp = test::ScreenSettingsApp;
using test::WindowedSettings;

TEST(StandaloneDesktopWindowTest, WindowedTakesSizeAndTitleFromTheApplication) {
    SettingsApp app(WindowedSettings(800, 600, "Lorvane window test"));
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
    SettingsApp app(WindowedSettings(320, 240, "resize"));
    StandaloneDesktopWindow window(app);
    window.CreateAppWindow(320, 240, "resize");
    auto* glfwWindow = static_cast<GLFWwindow*>(window.GetNativeHandle());
    EXPECT_EQ(window.GetFramebufferSize().width, 320u);
    EXPECT_EQ(window.GetFramebufferSize().height, 240u);
    PumpEventsUntil(window, [] { return false; }); // let the initial configure events pass
    window.ResetFramebufferResizedFlag();
    EXPECT_FALSE(window.IsFramebufferResized());

    glfwSetWindowSize(glfwWindow, 500, 400);
    EXPECT_TRUE(PumpEventsUntil(window, [&] { return window.IsFramebufferResized(); }));
    int width = 0, height = 0;
    glfwGetFramebufferSize(glfwWindow, &width, &height);
    EXPECT_EQ(width, 500);
    EXPECT_EQ(height, 400);
    // The size the window reports comes with the event, without asking the X server.
    EXPECT_EQ(window.GetFramebufferSize().width, 500u);
    EXPECT_EQ(window.GetFramebufferSize().height, 400u);

    // Further events leave the flag raised; only the reset clears it.
    PumpEventsUntil(window, [] { return false; });
    EXPECT_TRUE(window.IsFramebufferResized());
    window.ResetFramebufferResizedFlag();
    EXPECT_FALSE(window.IsFramebufferResized());
    window.Shutdown();
}

TEST(StandaloneDesktopWindowTest, FullScreenUsesThePrimaryMonitorMode) {
    ScreenSettings settings = WindowedSettings(0, 0, "full screen");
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
