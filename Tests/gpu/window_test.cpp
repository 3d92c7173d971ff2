#include "standalone_window_system.h"

#include "gpu_fixture.h"
#include "i_application.h"
#include "i_renderer.h"
#include "i_renderer_observer.h"
#include "project_test.h"
#include "scene_fixtures.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

namespace lorvane {
namespace {

using test::PumpEventsUntil;
using SettingsApp = test::ScreenSettingsApp;
using test::WindowedSettings;

// What a window manager sends when the user clicks the close button.
void SendCloseButton(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = glfwGetX11Window(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty mask sends it to the window's creator: this process.
    XSendEvent(display, glfwGetX11Window(window), False, NoEventMask, &event);
    XSync(display, False);
}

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

TEST(StandaloneDesktopWindowTest, WaitWhileMinimizedEndsOnRestoreOrClose) {
    enum class Event { Nothing, ShouldCloseBefore, CloseButton, Restore };
    struct Case {
        const char* name;
        bool minimised;
        Event event;
        bool expected;
        WindowResolution sizeAfter;
    };
    const Case cases[] = {
        {"not minimised", false, Event::Nothing, true, {320, 240}},
        {"closed before waiting", false, Event::ShouldCloseBefore, false, {320, 240}},
        {"minimised, closed before waiting", true, Event::ShouldCloseBefore, false, {0, 0}},
        {"minimised, close button", true, Event::CloseButton, false, {0, 0}},
        {"minimised, restored", true, Event::Restore, true, {500, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsApp app(WindowedSettings(320, 240, "wait while minimised"));
        StandaloneDesktopWindow window(app);
        window.CreateAppWindow(320, 240, "wait while minimised");
        auto* glfwWindow = static_cast<GLFWwindow*>(window.GetNativeHandle());
        // Handles the events of opening the window, which would otherwise report its size again
        // during the wait. The display runs no other client that could send more.
        XSync(glfwGetX11Display(), False);
        window.PollEvents();
        if (c.minimised) {
            // Xvfb runs no window manager, so glfwIconifyWindow changes nothing there; this is
            // the framebuffer size GLFW reports for a minimised window.
            StandaloneDesktopWindow::FramebufferResizeCallback(glfwWindow, 0, 0);
        }
        // The events are sent but not handled: only the wait can see them.
        switch (c.event) {
        case Event::Nothing:
            break;
        case Event::ShouldCloseBefore:
            glfwSetWindowShouldClose(glfwWindow, GLFW_TRUE);
            break;
        case Event::CloseButton:
            SendCloseButton(glfwWindow);
            ASSERT_FALSE(window.ShouldClose());
            break;
        case Event::Restore:
            glfwSetWindowSize(glfwWindow, 500, 400);
            break;
        }

        EXPECT_EQ(window.WaitWhileMinimized(), c.expected);
        EXPECT_EQ(window.ShouldClose(), !c.expected);
        EXPECT_EQ(window.GetFramebufferSize().width, c.sizeAfter.width);
        EXPECT_EQ(window.GetFramebufferSize().height, c.sizeAfter.height);
        window.Shutdown();
    }
}

class MinimisedRunTest : public test::ProjectTest {};

class CountingObserver : public IRendererObserver {
public:
    void OnRenderResourcesRelease() override { ++releases; }
    void OnRenderResourcesRebuild() override { ++rebuilds; }
    int releases = 0;
    int rebuilds = 0;
};

TEST_F(MinimisedRunTest, AWindowClosedWhileMinimisedEndsRun) {
    test::TestApp app(320, 240);
    test::RegisterTestScene("Minimised", [](test::TestScene& scene) {
        scene.UseCamera2D();
        scene.AddSprite("Quad2D", {0.0f, 0.0f}, {50.0f, 50.0f});
    });
    app.Initialize();
    app.Scenes().LoadScene("Minimised");
    CountingObserver observer;
    app.Renderer().RegisterObserver(&observer);
    // Far more frames than the test runs: only the close may end the loop.
    app.framesToRun = 100000;
    int minimisedAt = -1;
    app.onFrame = [&](int iteration) {
        if (iteration == 3) {
            // The framebuffer GLFW reports for a minimised window (Xvfb has no window manager
            // to minimise one), then the close button, handled only while the renderer waits.
            StandaloneDesktopWindow::FramebufferResizeCallback(app.Window(), 0, 0);
            SendCloseButton(app.Window());
            minimisedAt = iteration;
        }
    };
    app.Run();
    const int iterations = app.Iterations();
    app.Renderer().UnregisterObserver(&observer);
    app.Shutdown();
    EXPECT_EQ(minimisedAt, 3);
    // The frame that met the minimised window waited, saw the close, and the loop ended
    // without building images for a window that is gone.
    EXPECT_LE(iterations, 4);
    EXPECT_EQ(observer.releases, 0);
    EXPECT_EQ(observer.rebuilds, 0);
}

} // namespace
} // namespace lorvane
