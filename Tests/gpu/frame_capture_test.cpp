#include "core_application.h"

#include "camera_2d.h"
#include "gpu_fixture.h"
#include "image_data.h"
#include "project_test.h"
#include "scene_fixtures.h"
#include "test_support.h"
#include "vulkan_renderer.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// CaptureFrame against what the X server shows, and the picture after the window is resized,
// measured in captured frames.

namespace lorvane {
namespace {

using test::ProjectRoot;
using test::TestApp;
using test::TestScene;
using test::WindowPixels;

// Bounds of the pixels that are not black, the clear colour; empty when there are none.
struct Box {
    uint32_t left = UINT32_MAX;
    uint32_t top = UINT32_MAX;
    uint32_t right = 0;
    uint32_t bottom = 0;

    uint32_t Width() const { return right > left ? right - left : 0; }
    uint32_t Height() const { return bottom > top ? bottom - top : 0; }
};

// A pixel counts when it is clearly lit: MSAA could only blend at edges that do not lie on pixel
// boundaries, and every edge here does.
Box LitBox(const WindowPixels& pixels) {
    Box box;
    for (uint32_t y = 0; y < pixels.height; ++y) {
        for (uint32_t x = 0; x < pixels.width; ++x) {
            const uint8_t* p = pixels.At(x, y);
            if (p[0] > 64 || p[1] > 64 || p[2] > 64) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
        }
    }
    return box;
}

class FrameCaptureTest : public test::ProjectTest {
protected:
    // A sprite of the quadrant texture (red, green, blue, white), so a swapped channel or a
    // flipped row order shows.
    void Start(TestApp& app, const std::string& scene, glm::vec2 position, glm::vec2 size) {
        test::RegisterTestScene(scene, [=](TestScene& s) {
            s.UseCamera2D();
            s.AddSprite("Quad2D", position, size);
        });
        app.Initialize();
        app.Scenes().LoadScene(scene);
    }
};

// Both ways a frame reaches the window: shared memory (lavapipe on Xvfb, which has no DRI3) and
// the driver's own presentation.
TEST_F(FrameCaptureTest, CaptureEqualsWhatTheXServerShows) {
    struct Case {
        uint32_t width;
        uint32_t height;
        bool sharedMemory;
        // Whether the pass may render into the shared memory itself: the server reads tightly
        // packed rows, and lavapipe pads a linear image's rows to 16 bytes, so a 517 px row
        // (2068 bytes) is copied there instead.
        bool packedRows;
    };
    const Case cases[] = {
        {320, 240, true, true}, {517, 389, true, false}, {517, 389, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                     (c.sharedMemory ? ", shared memory" : ", LORVANE_SHARED_MEMORY_PRESENT=0"));
        if (c.sharedMemory) {
            unsetenv("LORVANE_SHARED_MEMORY_PRESENT");
        } else {
            setenv("LORVANE_SHARED_MEMORY_PRESENT", "0", 1);
        }
        TestApp app(c.width, c.height, "Lorvane capture test");
        Start(app, "FrameCapture" + std::to_string(c.width) + (c.sharedMemory ? "" : "Driver"),
              {-20.0f, 10.0f}, {120.0f, 90.0f});
        unsetenv("LORVANE_SHARED_MEMORY_PRESENT");
        const auto& renderer = static_cast<VulkanRenderer&>(app.Renderer());
        EXPECT_EQ(renderer.PresentsThroughSharedMemory(), c.sharedMemory);
        // Where the device imports host memory, frames go straight into the shared segments.
        EXPECT_EQ(renderer.CopiesFramesIntoSharedMemory(),
                  c.sharedMemory && renderer.CanImportHostMemory());
        // Where it binds linear images to that memory, the pass renders into it directly.
        EXPECT_EQ(renderer.RendersFramesIntoSharedMemory(),
                  c.sharedMemory && c.packedRows && renderer.CanRenderIntoHostMemory());
        app.Run();
        const ImageData frame = app.CaptureFrame();
        ASSERT_EQ(frame.GetWidth(), c.width);
        ASSERT_EQ(frame.GetHeight(), c.height);
        const WindowPixels captured = test::ToWindowPixels(frame);

        // Presentation reaches the X server asynchronously.
        const WindowPixels shown = test::ReadXServerPixelsUntil(
            app.Window(), [&](const WindowPixels& x) { return x.rgba == captured.rgba; });
        EXPECT_EQ(shown.width, c.width);
        EXPECT_EQ(shown.height, c.height);
        EXPECT_TRUE(shown.rgba == captured.rgba) << "the capture differs from the window";

        // Top row first, channels in RGBA order: the quadrants are where the texture has them.
        const uint32_t cx = c.width / 2 - 20;
        const uint32_t cy = c.height / 2 - 10;
        EXPECT_EQ(frame.GetPixel(cx - 30, cy - 22), Color(255, 0, 0, 255));
        EXPECT_EQ(frame.GetPixel(cx + 30, cy - 22), Color(0, 255, 0, 255));
        EXPECT_EQ(frame.GetPixel(cx - 30, cy + 22), Color(0, 0, 255, 255));
        EXPECT_EQ(frame.GetPixel(cx + 30, cy + 22), Color(255, 255, 255, 255));
        EXPECT_EQ(frame.GetPixel(2, 2), Color(0, 0, 0, 255));
        app.Shutdown();
    }
}

TEST_F(FrameCaptureTest, SquareSpriteKeepsItsPixelSizeAcrossResizes) {
    struct Stage {
        uint32_t width;
        uint32_t height;
    };
    const std::vector<Stage> stages = {{640, 480}, {960, 480}, {480, 640}};
    TestApp app(stages.front().width, stages.front().height, "Lorvane resize test");
    Start(app, "FrameCaptureResize", {0.0f, 0.0f}, {100.0f, 100.0f});

    // Each stage waits until the screen reports its size, draws a few more frames so the swap
    // chain and the camera have followed, then captures and asks for the next size.
    std::vector<ImageData> frames;
    size_t stage = 0;
    int settled = 0;
    app.framesToRun = 600;
    app.onFrame = [&](int) {
        const ScreenSettings screen = app.GetScreenSettings();
        const bool reached =
            screen.width == stages[stage].width && screen.height == stages[stage].height;
        settled = reached ? settled + 1 : 0;
        if (settled < 5) {
            return;
        }
        frames.push_back(app.CaptureFrame());
        settled = 0;
        if (++stage == stages.size()) {
            glfwSetWindowShouldClose(app.Window(), GLFW_TRUE);
            return;
        }
        glfwSetWindowSize(app.Window(), static_cast<int>(stages[stage].width),
                          static_cast<int>(stages[stage].height));
    };
    app.Run();
    app.Shutdown();

    ASSERT_EQ(frames.size(), stages.size()) << "the window did not reach every size";
    for (size_t i = 0; i < stages.size(); ++i) {
        SCOPED_TRACE(std::to_string(stages[i].width) + "x" + std::to_string(stages[i].height));
        EXPECT_EQ(frames[i].GetWidth(), stages[i].width);
        EXPECT_EQ(frames[i].GetHeight(), stages[i].height);
        const Box box = LitBox(test::ToWindowPixels(frames[i]));
        EXPECT_EQ(box.Width(), 100u);
        EXPECT_EQ(box.Height(), 100u);
        // Still centred: the camera's origin is the window's centre.
        EXPECT_EQ(box.left, stages[i].width / 2 - 50);
        EXPECT_EQ(box.top, stages[i].height / 2 - 50);
    }
}

class CaptureErrorTest : public test::GpuTest {};

TEST_F(CaptureErrorTest, NothingPresentedYetIsRefusedWithWhatToDo) {
    try {
        Renderer().CaptureFrame();
        FAIL() << "CaptureFrame returned without a presented frame";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot capture the frame: no frame has been presented since the "
                               "swap chain was built; draw a frame first");
    }
    ASSERT_TRUE(DrawOneFrame());
    const ImageData frame = Renderer().CaptureFrame();
    EXPECT_EQ(frame.GetWidth(), 320u);
    EXPECT_EQ(frame.GetHeight(), 240u);
    EXPECT_EQ(frame.GetPixel(160, 120), Color(0, 0, 0, 255));
}

} // namespace
} // namespace lorvane
