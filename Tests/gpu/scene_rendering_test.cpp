#include "core_application.h"

#include "camera.h"
#include "image_data.h"
#include "material.h"
#include "material_cache.h"
#include "project_test.h"
#include "scene_fixtures.h"
#include "scene_manager.h"
#include "test_support.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// Whole frames through CoreApplication on a real window: what reaches the screen, read back
// with CaptureFrame. Colours are compared with a tolerance for sRGB rounding and pixels are
// sampled away from edges, where MSAA blends.

namespace lorvane {
namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;

using test::Cube;
using test::ProjectRoot;
using test::Sprite;
using test::TestScene;

class TestApp : public test::TestApp {
public:
    TestApp() : test::TestApp(kWidth, kHeight) {}
};

// Window coordinates (y down) of a point in the 2D camera's pixel units (y up, origin centred).
uint32_t ScreenX(float x) {
    return static_cast<uint32_t>(kWidth / 2.0f + x);
}
uint32_t ScreenY(float y) {
    return static_cast<uint32_t>(kHeight / 2.0f - y);
}

void ExpectColor(const test::WindowPixels& pixels, uint32_t x, uint32_t y, Color expected,
                 int tolerance = 6) {
    SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    const uint8_t* p = pixels.At(x, y);
    EXPECT_NEAR(p[0], expected.r, tolerance);
    EXPECT_NEAR(p[1], expected.g, tolerance);
    EXPECT_NEAR(p[2], expected.b, tolerance);
}

bool IsBlack(const uint8_t* p) {
    return p[0] < 8 && p[1] < 8 && p[2] < 8;
}

class SceneRenderingTest : public test::ProjectTest {
protected:
    // Registers a scene that setUp fills, initialises the app and makes the scene current.
    void Start(TestApp& app, const std::string& name, std::function<void(TestScene&)> setUp) {
        test::RegisterTestScene(name, setUp);
        app.Initialize();
        app.Scenes().LoadScene(name);
    }

    // Runs the loop, reads the window back, shuts down.
    test::WindowPixels RunAndRead(TestApp& app) {
        app.Run();
        test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
        app.Shutdown();
        return pixels;
    }
};

TEST_F(SceneRenderingTest, SpriteShowsItsTextureUprightWhereThe2DCameraPutsIt) {
    TestApp app;
    Start(app, "Sprite", [](TestScene& scene) {
        scene.UseCamera2D();
        scene.AddSprite("Quad2D", {40.0f, 20.0f}, {100.0f, 80.0f});
    });
    const test::WindowPixels pixels = RunAndRead(app);
    ASSERT_EQ(pixels.width, kWidth);

    // The quad spans x 40 +- 50 and y 20 +- 40 in camera units; sample each quadrant's middle.
    ExpectColor(pixels, ScreenX(15), ScreenY(40), Color(255, 0, 0));
    ExpectColor(pixels, ScreenX(65), ScreenY(40), Color(0, 255, 0));
    ExpectColor(pixels, ScreenX(15), ScreenY(0), Color(0, 0, 255));
    ExpectColor(pixels, ScreenX(65), ScreenY(0), Color(255, 255, 255));
    // Outside the quad the clear colour stays.
    ExpectColor(pixels, ScreenX(-20), ScreenY(20), Color(0, 0, 0));
    ExpectColor(pixels, ScreenX(40), ScreenY(70), Color(0, 0, 0));
}

TEST_F(SceneRenderingTest, TranslucentSpriteBlendsOverWhatIsBehind) {
    TestApp app;
    Start(app, "Glass", [](TestScene& scene) {
        test::AddGlassMaterial(*scene.Context().materialCache);

        scene.UseCamera2D();
        scene.AddSprite("Quad2D", {0.0f, 0.0f}, {120.0f, 120.0f});     // quadrants behind
        scene.AddSprite("GlassSprite", {0.0f, 0.0f}, {60.0f, 120.0f}); // half-red glass on top
    });
    const test::WindowPixels pixels = RunAndRead(app);

    // Blending runs on linear values: half red over blue is (0.5, 0, 0.5) linear, about 188
    // once encoded back to sRGB; half red over white keeps full red and halves green and blue.
    ExpectColor(pixels, ScreenX(-15), ScreenY(-30), Color(188, 0, 188), 8);
    ExpectColor(pixels, ScreenX(15), ScreenY(-30), Color(255, 188, 188), 8);
    // Beside the glass the sprite behind is untouched.
    ExpectColor(pixels, ScreenX(-45), ScreenY(-30), Color(0, 0, 255));
}

TEST_F(SceneRenderingTest, CubeAppearsInFrontOfTheResetCameraAndLeavesWhenItTurns) {
    for (bool turnedAway : {false, true}) {
        SCOPED_TRACE(turnedAway ? "turned away" : "facing the cube");
        TestApp app;
        Start(app, turnedAway ? "CubeAway" : "CubeAhead", [turnedAway](TestScene& scene) {
            scene.UseCamera3D();
            scene.AddCube(3.0f);
            if (turnedAway) {
                scene.Camera3D().SetRotation(glm::vec3(0.0f, 180.0f, 0.0f));
            }
        });
        const test::WindowPixels pixels = RunAndRead(app);
        const uint8_t* centre = pixels.At(kWidth / 2, kHeight / 2);
        EXPECT_EQ(IsBlack(centre), turnedAway)
            << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
        EXPECT_TRUE(IsBlack(pixels.At(5, 5)));
    }
}

TEST_F(SceneRenderingTest, ThreeDimensionalDrawsCoverTheTwoDimensionalOnes) {
    TestApp app;
    Start(app, "Both", [](TestScene& scene) {
        scene.UseCamera2D();
        scene.UseCamera3D();
        scene.AddSprite("Quad2D", {0.0f, 0.0f}, {300.0f, 220.0f});
        scene.AddCube(3.0f);
    });
    const test::WindowPixels pixels = RunAndRead(app);
    // The sprite's white quadrant fills the lower right, except where the cube is drawn after it.
    ExpectColor(pixels, ScreenX(120), ScreenY(-90), Color(255, 255, 255));
    const uint8_t* centre = pixels.At(kWidth / 2, kHeight / 2);
    EXPECT_FALSE(IsBlack(centre));
    EXPECT_FALSE(centre[0] > 250 && centre[1] > 250 && centre[2] > 250) << "cube not drawn over";
}

TEST_F(SceneRenderingTest, ResizeAndSceneSwitchKeepDrawing) {
    TestApp app;
    app.framesToRun = 40;
    test::RegisterTestScene("Second", [](TestScene& s) {
        s.UseCamera2D();
        s.AddSprite("Quad2D", {0.0f, 0.0f}, {100.0f, 100.0f});
    });
    app.onFrame = [&app](int frame) {
        if (frame == 10) {
            glfwSetWindowSize(app.Window(), 400, 300);
        }
        if (frame == 20) {
            app.Scenes().LoadScene("Second");
        }
        if (frame == 25) {
            glfwSetWindowSize(app.Window(), kWidth, kHeight);
        }
    };
    Start(app, "First", [](TestScene& scene) {
        scene.UseCamera2D();
        scene.UseCamera3D();
        scene.AddSprite("Quad2D", {0.0f, 0.0f}, {100.0f, 100.0f});
        scene.AddCube(2.0f);
    });
    const test::WindowPixels pixels = RunAndRead(app);
    ASSERT_EQ(pixels.width, kWidth);
    ExpectColor(pixels, ScreenX(-25), ScreenY(25), Color(255, 0, 0));
    ExpectColor(pixels, ScreenX(25), ScreenY(-25), Color(255, 255, 255));
}

} // namespace
} // namespace lorvane
