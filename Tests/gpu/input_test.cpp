#include "input.h"

#include "camera_2d.h"
#include "gpu_fixture.h"
#include "project_test.h"
#include "scene_fixtures.h"
#include "standalone_window_system.h"
#include "test_support.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

// Real X input: xdotool sends key presses, clicks and motion through the XTEST extension, the
// way a player's devices reach the window, and the test reads Input after the next frame.

namespace lorvane {
namespace {

// Runs xdotool and waits until the X server has delivered what it sent to this process: xdotool
// closes its display (a round trip) before it exits, and XSync here queues every event the server
// made before answering. So all of it is seen by the next PollEvents, none of it earlier.
void Xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    XSync(glfwGetX11Display(), False);
}

std::string WindowId(GLFWwindow* window) {
    return std::to_string(glfwGetX11Window(window));
}

// A window with an Input attached and no renderer: PollEvents is the frame boundary.
class InputWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        mWindow = std::make_unique<StandaloneDesktopWindow>(mApp);
        mWindow->SetInput(&mInput);
        mWindow->CreateAppWindow(kWidth, kHeight, "Lorvane input test");
        // Keyboard events go to the focused window; the test display runs no window manager.
        glfwFocusWindow(Native());
        ASSERT_TRUE(test::PumpEventsUntil(*mWindow, [&] {
            return glfwGetWindowAttrib(Native(), GLFW_FOCUSED) == GLFW_TRUE;
        })) << "the window never got the keyboard focus";
        // Start every test from a cursor over the window and a quiet frame.
        Send("mousemove --window " + WindowId(Native()) + " 5 5");
        Frame();
    }

    void TearDown() override {
        mWindow->Shutdown();
        mWindow->SetInput(nullptr);
    }

    GLFWwindow* Native() const { return static_cast<GLFWwindow*>(mWindow->GetNativeHandle()); }
    void Send(const std::string& arguments) { Xdotool(arguments); }
    // One frame of the loop: the edges of the previous one are gone, new events are in.
    void Frame() { mWindow->PollEvents(); }

    static constexpr uint32_t kWidth = 400;
    static constexpr uint32_t kHeight = 300;
    test::ScreenSettingsApp mApp{test::WindowedSettings(kWidth, kHeight, "Lorvane input test")};
    Input mInput;
    std::unique_ptr<StandaloneDesktopWindow> mWindow;
};

TEST_F(InputWindowTest, HeldKeyIsPressedOnceDownThroughoutAndReleasedOnce) {
    Send("keydown a");
    Frame();
    EXPECT_TRUE(mInput.WasKeyPressed(GLFW_KEY_A));
    EXPECT_TRUE(mInput.IsKeyDown(GLFW_KEY_A));
    EXPECT_FALSE(mInput.WasKeyReleased(GLFW_KEY_A));
    EXPECT_FALSE(mInput.IsKeyDown(GLFW_KEY_B));

    // Held past the server's auto-repeat delay (660 ms by default): repeats are not presses.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    int frames = 0;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Frame();
        ++frames;
        EXPECT_TRUE(mInput.IsKeyDown(GLFW_KEY_A)) << "frame " << frames;
        EXPECT_FALSE(mInput.WasKeyPressed(GLFW_KEY_A)) << "frame " << frames;
        EXPECT_FALSE(mInput.WasKeyReleased(GLFW_KEY_A)) << "frame " << frames;
    }

    Send("keyup a");
    Frame();
    EXPECT_FALSE(mInput.IsKeyDown(GLFW_KEY_A));
    EXPECT_FALSE(mInput.WasKeyPressed(GLFW_KEY_A));
    EXPECT_TRUE(mInput.WasKeyReleased(GLFW_KEY_A));
    Frame();
    EXPECT_FALSE(mInput.WasKeyReleased(GLFW_KEY_A));
}

TEST_F(InputWindowTest, PressAndReleaseWithinOneFrameStillCountsAsAPress) {
    // No PollEvents runs while xdotool presses and releases: both land in one frame.
    Send("key space");
    Frame();
    EXPECT_TRUE(mInput.WasKeyPressed(GLFW_KEY_SPACE));
    EXPECT_TRUE(mInput.WasKeyReleased(GLFW_KEY_SPACE));
    EXPECT_FALSE(mInput.IsKeyDown(GLFW_KEY_SPACE));
    Frame();
    EXPECT_FALSE(mInput.WasKeyPressed(GLFW_KEY_SPACE));
    EXPECT_FALSE(mInput.WasKeyReleased(GLFW_KEY_SPACE));

    // The same for a mouse button.
    Send("click 1");
    Frame();
    EXPECT_TRUE(mInput.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_LEFT));
    EXPECT_TRUE(mInput.WasMouseButtonReleased(GLFW_MOUSE_BUTTON_LEFT));
    EXPECT_FALSE(mInput.IsMouseButtonDown(GLFW_MOUSE_BUTTON_LEFT));
    Frame();
    EXPECT_FALSE(mInput.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_LEFT));
}

TEST_F(InputWindowTest, CursorButtonsAndWheelFollowTheMouse) {
    const std::string window = WindowId(Native());
    Send("mousemove --window " + window + " 123 77");
    Frame();
    EXPECT_EQ(mInput.CursorPosition(), glm::vec2(123, 77));
    Frame();
    // The position stays; it is a state, not an edge.
    EXPECT_EQ(mInput.CursorPosition(), glm::vec2(123, 77));

    Send("mousedown 3");
    Frame();
    EXPECT_TRUE(mInput.IsMouseButtonDown(GLFW_MOUSE_BUTTON_RIGHT));
    EXPECT_TRUE(mInput.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_RIGHT));
    EXPECT_FALSE(mInput.IsMouseButtonDown(GLFW_MOUSE_BUTTON_LEFT));
    Send("mousemove --window " + window + " 300 250");
    Frame();
    EXPECT_TRUE(mInput.IsMouseButtonDown(GLFW_MOUSE_BUTTON_RIGHT));
    EXPECT_FALSE(mInput.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_RIGHT));
    EXPECT_EQ(mInput.CursorPosition(), glm::vec2(300, 250));
    Send("mouseup 3");
    Frame();
    EXPECT_FALSE(mInput.IsMouseButtonDown(GLFW_MOUSE_BUTTON_RIGHT));
    EXPECT_TRUE(mInput.WasMouseButtonReleased(GLFW_MOUSE_BUTTON_RIGHT));

    // X reports the wheel as buttons 4 (up) and 5 (down), one step each.
    Send("click 4");
    Frame();
    EXPECT_EQ(mInput.ScrollDelta(), glm::vec2(0, 1));
    Send("click --repeat 3 --delay 1 5");
    Frame();
    EXPECT_EQ(mInput.ScrollDelta(), glm::vec2(0, -3));
    Frame();
    EXPECT_EQ(mInput.ScrollDelta(), glm::vec2(0, 0));
}

TEST_F(InputWindowTest, TypedTextArrivesAsUtf8ForOneFrame) {
    Send("type --delay 1 'Hi 5!'");
    Frame();
    EXPECT_EQ(mInput.TextTyped(), "Hi 5!");
    EXPECT_TRUE(mInput.WasKeyPressed(GLFW_KEY_H));
    EXPECT_TRUE(mInput.WasKeyPressed(GLFW_KEY_I));
    Frame();
    EXPECT_EQ(mInput.TextTyped(), "");
}

TEST_F(InputWindowTest, WhatIsPressedWhileMinimisedReachesTheNextFrame) {
    Send("key a");
    Frame();
    ASSERT_TRUE(mInput.WasKeyPressed(GLFW_KEY_A));

    // This frame's Update has read its input; now the renderer finds the window minimised. The
    // test display has no window manager to iconify it, so GLFW's report of a 0 x 0 framebuffer
    // is given directly.
    StandaloneDesktopWindow::FramebufferResizeCallback(Native(), 0, 0);
    // Queued before the restore, so the wait handles the key first and the resize ends it.
    Send("key b");
    glfwSetWindowSize(Native(), 500, 400);
    ASSERT_TRUE(mWindow->WaitWhileMinimized());
    EXPECT_EQ(mWindow->GetFramebufferSize().width, 500u);

    // The next frame's PollEvents keeps what came in while waiting and only that.
    Frame();
    EXPECT_TRUE(mInput.WasKeyPressed(GLFW_KEY_B));
    EXPECT_TRUE(mInput.WasKeyReleased(GLFW_KEY_B));
    EXPECT_EQ(mInput.TextTyped(), "b");
    EXPECT_FALSE(mInput.WasKeyPressed(GLFW_KEY_A));
    // Frames go on as before.
    Frame();
    EXPECT_FALSE(mInput.WasKeyPressed(GLFW_KEY_B));
    EXPECT_EQ(mInput.TextTyped(), "");
}

// Through the whole application: the click lands on a sprite drawn by a zoomed and rotated
// camera; where the sprite shows is measured in the captured frame, and ScreenToWorld of the
// cursor must give back a point on the sprite.
class ApplicationInputTest : public test::ProjectTest {};

TEST_F(ApplicationInputTest, ClickMapsToTheWorldPointUnderTheCursor) {
    const glm::vec2 spritePosition(60.0f, -40.0f);
    const float spriteSize = 40.0f;
    test::TestScene* scene = nullptr;
    test::RegisterTestScene("InputClick", [&](test::TestScene& s) {
        scene = &s;
        s.UseCamera2D();
        s.ActiveCamera2D().SetZoom(1.5f);
        s.ActiveCamera2D().SetRotation(30.0f);
        s.ActiveCamera2D().SetPosition({-25.0f, 15.0f});
        s.AddSprite("Quad2D", spritePosition, {spriteSize, spriteSize});
    });
    test::TestApp app(480, 360, "Lorvane input click test");
    app.Initialize();
    app.Scenes().LoadScene("InputClick");
    glfwFocusWindow(app.Window());

    glm::vec2 clicked(-1.0f);
    bool pressed = false;
    bool released = false;
    glm::vec2 world(0.0f);
    app.framesToRun = 8;
    app.onFrame = [&](int iteration) {
        if (iteration == 4) {
            // Where the sprite shows: the centre of its lit pixels in the last frame.
            const test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
            glm::dvec2 sum(0.0);
            int count = 0;
            for (uint32_t y = 0; y < pixels.height; ++y) {
                for (uint32_t x = 0; x < pixels.width; ++x) {
                    const uint8_t* p = pixels.At(x, y);
                    if (p[0] > 64 || p[1] > 64 || p[2] > 64) {
                        sum += glm::dvec2(x + 0.5, y + 0.5);
                        ++count;
                    }
                }
            }
            ASSERT_GT(count, 0) << "the sprite is not on screen";
            clicked = glm::vec2(sum / static_cast<double>(count));
            Xdotool("mousemove --window " + WindowId(app.Window()) + " " +
                    std::to_string(static_cast<int>(clicked.x)) + " " +
                    std::to_string(static_cast<int>(clicked.y)) + " click 1");
        } else if (iteration == 5) {
            const Input& input = app.GetInput();
            pressed = input.WasMouseButtonPressed(GLFW_MOUSE_BUTTON_LEFT);
            released = input.WasMouseButtonReleased(GLFW_MOUSE_BUTTON_LEFT);
            world = scene->ActiveCamera2D().ScreenToWorld(input.CursorPosition());
        }
    };
    app.Run();
    app.Shutdown();

    EXPECT_TRUE(pressed);
    EXPECT_TRUE(released);
    // The sprite's centre, within the pixel the click was rounded to and the 1.5 zoom.
    EXPECT_NEAR(world.x, spritePosition.x, 1.5f) << "clicked at " << clicked.x << ", " << clicked.y;
    EXPECT_NEAR(world.y, spritePosition.y, 1.5f) << "clicked at " << clicked.x << ", " << clicked.y;
}

} // namespace
} // namespace lorvane
