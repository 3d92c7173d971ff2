#include "render_target_2d.h"

#include "image_data.h"
#include "image_data_gpu.h"
#include "material.h"
#include "material_cache.h"
#include "project_test.h"
#include "scene_fixtures.h"
#include "shape_batch_2d.h"
#include "sprite_batch_2d.h"
#include "test_support.h"
#include "texture_cache.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

// Render targets drawn through CoreApplication: what lands in them is read back with their own
// Capture, what the window shows of them from the presented frame. Targets are sampled with
// nearest filtering so their texels land on whole window pixels; pixels are sampled inside
// regions, away from edges, with a tolerance for sRGB rounding.

namespace lorvane {
namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;

using test::TestScene;

const glm::vec4 kRed{1, 0, 0, 1};
const glm::vec4 kGreen{0, 1, 0, 1};
const glm::vec4 kBlue{0, 0, 1, 1};

bool Near(const uint8_t* p, const glm::vec4& c) {
    return std::abs(p[0] - c.r * 255) <= 6 && std::abs(p[1] - c.g * 255) <= 6 &&
           std::abs(p[2] - c.b * 255) <= 6;
}

// A point of the window's 2D camera (y up, origin centred).
void ExpectWindow(const test::WindowPixels& pixels, float x, float y, const glm::vec4& color) {
    const uint8_t* p = pixels.At(static_cast<uint32_t>(kWidth / 2.0f + x),
                                 static_cast<uint32_t>(kHeight / 2.0f - y));
    EXPECT_TRUE(Near(p, color)) << "window at (" << x << ", " << y << ") is " << int(p[0]) << ","
                                << int(p[1]) << "," << int(p[2]);
}

// A pixel of a captured target (top row first).
void ExpectTarget(const ImageData& image, unsigned x, unsigned y, const glm::vec4& color) {
    const Color c = image.GetPixel(x, y);
    const uint8_t p[3] = {c.r, c.g, c.b};
    EXPECT_TRUE(Near(p, color)) << "target at (" << x << ", " << y << ") is " << int(c.r) << ","
                                << int(c.g) << "," << int(c.b);
}

SpriteInstance Sprite(glm::vec2 position, glm::vec2 size) {
    SpriteInstance sprite;
    sprite.position = position;
    sprite.size = size;
    return sprite;
}

// A sprite batch showing the named texture through its tinting material.
SpriteBatch2D& ShowTexture(TestScene& scene, const std::string& texture, glm::vec2 position,
                           glm::vec2 size) {
    scene.Context().textureCache->SetFilter(texture, TextureFilter::Nearest);
    Material* tint = scene.Context().materialCache->ProvideSpriteTintMaterial(texture);
    auto batch = std::make_unique<SpriteBatch2D>(scene.Context());
    batch->SetMaterialName(tint->GetMaterialSettings().materialName);
    batch->Add(Sprite(position, size));
    return scene.Add2D(std::move(batch));
}

// Red top-left and green bottom-right quarters on the clear colour, in a target's own pixels
// (centred camera, one unit a pixel).
std::unique_ptr<ShapeBatch2D> Quarters(RenderResourceContext context, glm::vec2 size) {
    auto shapes = std::make_unique<ShapeBatch2D>(context);
    const glm::vec2 quarter = 0.5f * size;
    shapes->AddRect({-0.25f * size.x, 0.25f * size.y}, quarter, kRed);
    shapes->AddRect({0.25f * size.x, -0.25f * size.y}, quarter, kGreen);
    return shapes;
}

class RenderTargetTest : public test::ProjectTest {
protected:
    void Run(test::TestApp& app, const std::string& name, std::function<void(TestScene&)> setUp) {
        test::RegisterTestScene(name, setUp);
        app.Initialize();
        app.Scenes().LoadScene(name);
        app.Run();
    }

    std::unique_ptr<RenderTarget2D> target;
    std::unique_ptr<RenderTarget2D> second;
    std::unique_ptr<ShapeBatch2D> shapes;
};

// A 64 x 48 target shown twice its size in the middle of the window: upright, in place, its
// clear colour where nothing was drawn; its own capture shows the same.
TEST_F(RenderTargetTest, ContentShowsUprightInPlaceOverItsClearColour) {
    test::TestApp app(kWidth, kHeight);
    Run(app, "Minimap", [this](TestScene& scene) {
        scene.UseCamera2D();
        target = std::make_unique<RenderTarget2D>(scene.Context(), "minimap", glm::uvec2(64, 48));
        target->SetClearColor(kBlue);
        target->Initialize();
        shapes = Quarters(scene.Context(), {64.0f, 48.0f});
        shapes->Initialize();
        target->Add(shapes.get());
        scene.AddRenderTarget(target.get());
        ShowTexture(scene, "minimap", {0.0f, 0.0f}, {128.0f, 96.0f});
    });
    const test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
    const ImageData captured = target->Capture();
    app.Shutdown();

    ExpectWindow(pixels, -32.0f, 24.0f, kRed);
    ExpectWindow(pixels, 32.0f, -24.0f, kGreen);
    ExpectWindow(pixels, 32.0f, 24.0f, kBlue);
    ExpectWindow(pixels, -32.0f, -24.0f, kBlue);
    ExpectWindow(pixels, -70.0f, 0.0f, {0, 0, 0, 1});
    ExpectWindow(pixels, 0.0f, 52.0f, {0, 0, 0, 1});

    ASSERT_EQ(captured.GetWidth(), 64u);
    ASSERT_EQ(captured.GetHeight(), 48u);
    ExpectTarget(captured, 16, 12, kRed);
    ExpectTarget(captured, 48, 36, kGreen);
    ExpectTarget(captured, 48, 12, kBlue);
    EXPECT_EQ(captured.GetPixel(48, 12).a, 255);
}

// Target "inner" is drawn first; "outer" shows it in its middle; the window shows "outer".
TEST_F(RenderTargetTest, ATargetShowsAnEarlierTarget) {
    test::TestApp app(kWidth, kHeight);
    std::unique_ptr<SpriteBatch2D> innerSprite;
    Run(app, "Nested", [this, &innerSprite](TestScene& scene) {
        scene.UseCamera2D();
        target = std::make_unique<RenderTarget2D>(scene.Context(), "inner", glm::uvec2(16, 16));
        target->SetClearColor(kRed);
        target->Initialize();
        second = std::make_unique<RenderTarget2D>(scene.Context(), "outer", glm::uvec2(64, 64));
        second->SetClearColor(kGreen);
        second->Initialize();
        scene.Context().textureCache->SetFilter("inner", TextureFilter::Nearest);
        Material* tint = scene.Context().materialCache->ProvideSpriteTintMaterial("inner");
        innerSprite = std::make_unique<SpriteBatch2D>(scene.Context());
        innerSprite->SetMaterialName(tint->GetMaterialSettings().materialName);
        innerSprite->Add(Sprite({0.0f, 0.0f}, {32.0f, 32.0f}));
        innerSprite->Initialize();
        second->Add(innerSprite.get());
        scene.AddRenderTarget(target.get());
        scene.AddRenderTarget(second.get());
        ShowTexture(scene, "outer", {0.0f, 0.0f}, {128.0f, 128.0f});
    });
    const test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
    app.Shutdown();
    ExpectWindow(pixels, 0.0f, 0.0f, kRed);
    ExpectWindow(pixels, 25.0f, -25.0f, kRed);
    ExpectWindow(pixels, 45.0f, 45.0f, kGreen);
    ExpectWindow(pixels, -45.0f, -20.0f, kGreen);
}

// A window resize leaves a target's texture as it was (same GPU object, same content); a new
// size of its own rebuilds it and its content is drawn again.
TEST_F(RenderTargetTest, WindowResizeLeavesTargetsAndTheirOwnSizeRebuildsThem) {
    test::TestApp app(kWidth, kHeight);
    app.framesToRun = 14;
    TextureCache* textures = nullptr;
    ITextureRenderResources* before = nullptr;
    ITextureRenderResources* afterResize = nullptr;
    ImageData resized;
    app.onFrame = [&](int frame) {
        if (frame == 3) {
            before = textures->GetTextureRenderResources("minimap");
            glfwSetWindowSize(app.Window(), 400, 300);
        } else if (frame == 8) {
            afterResize = textures->GetTextureRenderResources("minimap");
            resized = target->Capture();
            target->SetSize({32, 16});
        }
    };
    Run(app, "Resize", [this, &textures](TestScene& scene) {
        scene.UseCamera2D();
        textures = scene.Context().textureCache;
        target = std::make_unique<RenderTarget2D>(scene.Context(), "minimap", glm::uvec2(64, 48));
        target->SetClearColor(kBlue);
        target->Initialize();
        shapes = Quarters(scene.Context(), {64.0f, 48.0f});
        shapes->Initialize();
        target->Add(shapes.get());
        scene.AddRenderTarget(target.get());
        ShowTexture(scene, "minimap", {0.0f, 0.0f}, {128.0f, 96.0f});
    });
    const ImageData rebuilt = target->Capture();
    app.Shutdown();

    ASSERT_NE(before, nullptr);
    EXPECT_EQ(afterResize, before);
    ASSERT_EQ(resized.GetWidth(), 64u);
    ExpectTarget(resized, 16, 12, kRed);
    ExpectTarget(resized, 48, 36, kGreen);
    // The shapes keep their own coordinates and reach past the smaller target, whose corners
    // show their inner parts.
    ASSERT_EQ(rebuilt.GetWidth(), 32u);
    ASSERT_EQ(rebuilt.GetHeight(), 16u);
    ExpectTarget(rebuilt, 1, 1, kRed);
    ExpectTarget(rebuilt, 30, 14, kGreen);
    ExpectTarget(rebuilt, 30, 1, kBlue);
}

TEST_F(RenderTargetTest, ATargetDrawnIntoItselfIsRefused) {
    test::TestApp app(kWidth, kHeight);
    std::unique_ptr<SpriteBatch2D> loop;
    try {
        Run(app, "Loop", [this, &loop](TestScene& scene) {
            scene.UseCamera2D();
            target = std::make_unique<RenderTarget2D>(scene.Context(), "mirror", glm::uvec2(8, 8));
            target->Initialize();
            Material* tint = scene.Context().materialCache->ProvideSpriteTintMaterial("mirror");
            loop = std::make_unique<SpriteBatch2D>(scene.Context());
            loop->SetMaterialName(tint->GetMaterialSettings().materialName);
            loop->Add(Sprite({0.0f, 0.0f}, {8.0f, 8.0f}));
            loop->Initialize();
            target->Add(loop.get());
            scene.AddRenderTarget(target.get());
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "render target \"mirror\" cannot be drawn into itself: a drawable "
                               "in its list samples \"mirror\" (material \"SpriteTint:mirror\"); "
                               "show it through another render target");
    }
    app.Shutdown();
}

TEST_F(RenderTargetTest, ASizeOfZeroIsRefused) {
    test::TestApp app(kWidth, kHeight);
    app.Initialize();
    RenderTarget2D empty(app.Scenes().GetRenderResourceContext(), "empty", {0, 8});
    try {
        empty.Initialize();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "render target \"empty\" has size 0 x 8: give it a width and "
                               "height of at least 1");
    }
    EXPECT_THROW(empty.Capture(), std::runtime_error);
    app.Shutdown();
}

} // namespace
} // namespace lorvane
