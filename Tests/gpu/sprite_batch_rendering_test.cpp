#include "sprite_batch_2d.h"

#include "core_application.h"
#include "gpu_fixture.h"
#include "image_data.h"
#include "material.h"
#include "material_cache.h"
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

// Sprite batches drawn through CoreApplication on a real window and read back from the X
// server. Colours are compared with a tolerance for sRGB rounding, and pixels are sampled in
// the middle of shapes, away from edges where filtering and MSAA blend.

namespace lorvane {
namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;

using test::TestScene;

// Window coordinates (y down) of a point in the 2D camera's pixel units (y up, origin centred).
uint32_t ScreenX(float x) {
    return static_cast<uint32_t>(kWidth / 2.0f + x);
}
uint32_t ScreenY(float y) {
    return static_cast<uint32_t>(kHeight / 2.0f - y);
}

bool Near(const uint8_t* p, Color c, int tolerance = 6) {
    return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance &&
           std::abs(p[2] - c.b) <= tolerance;
}

void ExpectColor(const test::WindowPixels& pixels, float x, float y, Color expected) {
    const uint8_t* p = pixels.At(ScreenX(x), ScreenY(y));
    EXPECT_TRUE(Near(p, expected))
        << "at (" << x << ", " << y << ") got " << int(p[0]) << "," << int(p[1]) << "," << int(p[2])
        << " expected " << int(expected.r) << "," << int(expected.g) << "," << int(expected.b);
}

SpriteInstance Sprite(glm::vec2 position, glm::vec2 size, glm::vec4 uvRect = {0, 0, 1, 1},
                      glm::vec4 color = glm::vec4(1.0f)) {
    SpriteInstance sprite;
    sprite.position = position;
    sprite.size = size;
    sprite.uvRect = uvRect;
    sprite.color = color;
    return sprite;
}

class SpriteBatchRenderingTest : public test::ProjectTest {
protected:
    void Start(test::TestApp& app, const std::string& name, std::function<void(TestScene&)> setUp) {
        test::RegisterTestScene(name, setUp);
        app.Initialize();
        app.Scenes().LoadScene(name);
    }
};

// An application with the settings "msaaSamples" (0: the device's maximum) and
// "gammaCorrect" of the configuration.
class ConfiguredApp : public test::TestApp {
public:
    explicit ConfiguredApp(uint32_t samples, bool gammaCorrect = true)
        : test::TestApp(kWidth, kHeight) {
        mMsaaSamples = samples;
        bGammaCorrect = gammaCorrect;
    }
    VulkanRenderer& Vulkan() { return dynamic_cast<VulkanRenderer&>(Renderer()); }
};

void AddPicture(TestScene& scene) {
    scene.UseCamera2D();
    // The built-in material shows the quadrants texture: red, green / blue, white.
    SpriteBatch2D& plain = scene.AddBatch();
    plain.Add(Sprite({-80.0f, 40.0f}, {100.0f, 80.0f}));
    // Later over earlier: the red quarter of the texture over the white quadrant.
    plain.Add(Sprite({-55.0f, 20.0f}, {24.0f, 24.0f}, {0.0f, 0.0f, 0.5f, 0.5f}));
    // Only the green quarter, stretched.
    plain.Add(Sprite({-80.0f, -60.0f}, {60.0f, 40.0f}, {0.5f, 0.0f, 1.0f, 0.5f}));

    // Tinted magenta: red stays red, green goes black, blue stays blue, white turns
    // magenta. The batch's own position moves every sprite.
    Material* tint = scene.Context().materialCache->ProvideSpriteTintMaterial(
        "PNG_transparency_demonstration_1");
    SpriteBatch2D& tinted = scene.AddBatch(tint->GetMaterialSettings().materialName);
    tinted.SetPosition({80.0f, 0.0f});
    tinted.Add(Sprite({0.0f, 40.0f}, {100.0f, 80.0f}, {0, 0, 1, 1}, {1, 0, 1, 1}));
}

void CheckPicture(const test::WindowPixels& pixels) {
    ASSERT_EQ(pixels.width, kWidth);

    ExpectColor(pixels, -105.0f, 60.0f, Color(255, 0, 0));
    ExpectColor(pixels, -55.0f, 60.0f, Color(0, 255, 0));
    ExpectColor(pixels, -105.0f, 20.0f, Color(0, 0, 255));
    ExpectColor(pixels, -40.0f, 5.0f, Color(255, 255, 255));
    ExpectColor(pixels, -55.0f, 20.0f, Color(255, 0, 0));
    ExpectColor(pixels, -95.0f, -50.0f, Color(0, 255, 0));
    ExpectColor(pixels, -65.0f, -70.0f, Color(0, 255, 0));

    ExpectColor(pixels, 55.0f, 60.0f, Color(255, 0, 0));
    ExpectColor(pixels, 105.0f, 60.0f, Color(0, 0, 0));
    ExpectColor(pixels, 55.0f, 20.0f, Color(0, 0, 255));
    ExpectColor(pixels, 105.0f, 20.0f, Color(255, 0, 255));
    // Outside every sprite the clear colour stays.
    ExpectColor(pixels, 80.0f, -60.0f, Color(0, 0, 0));
    ExpectColor(pixels, 0.0f, 100.0f, Color(0, 0, 0));
}

TEST_F(SpriteBatchRenderingTest, SpritesLandUprightInOrderTintedAndCutByTheirUvRect) {
    test::TestApp app(kWidth, kHeight);
    Start(app, "BatchPicture", AddPicture);
    app.Run();
    const test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
    app.Shutdown();
    CheckPicture(pixels);
}

// At one sample the pass draws straight into the swap-chain image, with no resolve attachment;
// the picture is the same and the validation layer stays silent, also across a resize.
TEST_F(SpriteBatchRenderingTest, OneSampleDrawsTheSamePictureStraightIntoTheSwapChain) {
    ConfiguredApp app(1);
    app.framesToRun = 12;
    app.onFrame = [&app](int frame) {
        if (frame == 3) {
            glfwSetWindowSize(app.Window(), 400, 300);
        }
        if (frame == 6) {
            glfwSetWindowSize(app.Window(), kWidth, kHeight);
        }
    };
    Start(app, "OneSamplePicture", AddPicture);
    EXPECT_EQ(app.Vulkan().GetMSAASamples(), VK_SAMPLE_COUNT_1_BIT);
    app.Run();
    const test::WindowPixels pixels = test::ReadWindowPixelsUntil(
        app.Window(), [](const test::WindowPixels& p) { return p.width == kWidth; });
    app.Shutdown();
    CheckPicture(pixels);
}

// A linear target shows texels unchanged, as the sRGB one does, and blends in gamma space:
// half-transparent white over black is 50% of the byte range there and 50% of the light
// (188) with sRGB.
TEST_F(SpriteBatchRenderingTest, LinearTargetKeepsTexelsAndBlendsInGammaSpace) {
    struct Case {
        bool gammaCorrect;
        VkFormat format;
        uint8_t halfWhite;
    };
    const Case cases[] = {{true, VK_FORMAT_B8G8R8A8_SRGB, 188},
                          {false, VK_FORMAT_B8G8R8A8_UNORM, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gammaCorrect ? "gammaCorrect" : "linear");
        ConfiguredApp app(0, c.gammaCorrect);
        Start(app, c.gammaCorrect ? "GammaPicture" : "LinearPicture", [](TestScene& scene) {
            AddPicture(scene);
            Material* tint = scene.Context().materialCache->ProvideSpriteTintMaterial(
                "PNG_transparency_demonstration_1");
            SpriteBatch2D& faded = scene.AddBatch(tint->GetMaterialSettings().materialName);
            // The white quadrant at half opacity.
            faded.Add(Sprite({0.0f, -80.0f}, {40.0f, 40.0f}, {0.6f, 0.6f, 0.9f, 0.9f},
                             {1.0f, 1.0f, 1.0f, 0.5f}));
        });
        EXPECT_EQ(app.Vulkan().IsGammaCorrect(), c.gammaCorrect);
        EXPECT_EQ(app.Vulkan().GetSwapChainImageFormat(), c.format);
        app.Run();
        const test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
        app.Shutdown();
        CheckPicture(pixels);
        const uint8_t half = c.halfWhite;
        ExpectColor(pixels, 0.0f, -80.0f, Color(half, half, half));
    }
}

TEST_F(SpriteBatchRenderingTest, ABatchGrowingToAHundredThousandSpritesAndBackKeepsDrawing) {
    test::TestApp app(kWidth, kHeight);
    app.framesToRun = 14;
    SpriteBatch2D* batch = nullptr;
    Start(app, "BatchGrowth", [&batch](TestScene& scene) {
        scene.UseCamera2D();
        Material* tint =
            scene.Context().materialCache->ProvideSpriteTintMaterial("test_cube_color");
        batch = &scene.AddBatch(tint->GetMaterialSettings().materialName);
    });
    // Every count fills the same left block with green, small sprites on a grid, so whatever
    // the count the block shows green and the right half stays black.
    auto fill = [&batch](size_t count) {
        batch->Clear();
        const int columns = 316;
        for (size_t i = 0; i < count; ++i) {
            const float column = static_cast<float>(i % columns);
            const float row = static_cast<float>(i / columns % 316);
            SpriteInstance sprite;
            sprite.position = {-150.0f + column * 0.45f, -100.0f + row * 0.65f};
            sprite.size = {3.0f, 3.0f};
            sprite.color = {0.0f, 1.0f, 0.0f, 1.0f};
            batch->Add(sprite);
        }
    };
    test::WindowPixels atPeak;
    app.onFrame = [&](int frame) {
        // The scene, and with it the batch, is made by the first frame's update.
        if (batch == nullptr) {
            return;
        }
        const size_t counts[] = {0, 0, 1, 100, 10000, 100000, 100000, 100000, 100000, 0};
        if (frame < 10) {
            fill(counts[frame]);
        }
        if (frame == 9) {
            // What frame 8 showed, with a hundred thousand sprites.
            atPeak = test::ReadWindowPixelsUntil(app.Window(), [](const test::WindowPixels& p) {
                return p.width == kWidth &&
                       Near(p.At(ScreenX(-80.0f), ScreenY(0.0f)), Color(0, 255, 0));
            });
        }
    };
    app.Run();
    const test::WindowPixels atEnd = test::ReadWindowPixels(app.Window());
    app.Shutdown();

    ASSERT_EQ(atPeak.width, kWidth);
    const uint8_t* inside = atPeak.At(ScreenX(-80.0f), ScreenY(0.0f));
    EXPECT_TRUE(Near(inside, Color(0, 255, 0)));
    EXPECT_TRUE(Near(atPeak.At(ScreenX(80.0f), ScreenY(0.0f)), Color(0, 0, 0)));
    ASSERT_EQ(atEnd.width, kWidth);
    EXPECT_TRUE(Near(atEnd.At(ScreenX(-80.0f), ScreenY(0.0f)), Color(0, 0, 0)))
        << "an emptied batch still drew";
}

} // namespace
} // namespace lorvane
