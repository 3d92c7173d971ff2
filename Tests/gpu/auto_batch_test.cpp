#include "core_application.h"

#include "image_data.h"
#include "image_fixtures.h"
#include "material.h"
#include "material_cache.h"
#include "project_test.h"
#include "scene_fixtures.h"
#include "scene_manager.h"
#include "sprite_batch_2d.h"
#include "test_support.h"
#include "vulkan_renderer.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <functional>
#include <string>

// Consecutive 2D draws merged into one: the same picture as drawn one by one, painter's order
// kept across materials, textures and drawables that record their own commands. Every test
// fails on any validation message.

namespace lorvane {
namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;

using test::TestScene;

// Records a full-window clear to magenta of a rectangle when drawn: a host drawable that asks
// the renderer for its command buffer and records commands of its own.
class ClearingDrawable : public Drawable2D {
public:
    ClearingDrawable(RenderResourceContext context, VkRect2D rect)
        : Drawable2D(context), mRect(rect) {}
    void Initialize() override {}
    void Draw(const Camera2D&) override {
        auto& renderer = static_cast<VulkanRenderer&>(*mRenderContext.renderer);
        VkClearAttachment clear{};
        clear.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        clear.colorAttachment = 0;
        clear.clearValue.color = {{1.0f, 0.0f, 1.0f, 1.0f}};
        const VkClearRect rect{mRect, 0, 1};
        vkCmdClearAttachments(renderer.GetCurrentCommandBuffer(), 1, &clear, 1, &rect);
    }
    void Shutdown() override {}

private:
    VkRect2D mRect;
};

struct Frame {
    ImageData image;
    size_t mergedDraws = 0;
};

// Runs the scene for a few frames and captures the last one.
Frame RunScene(bool autoBatch, const std::string& name,
               const std::function<void(TestScene&)>& setUp) {
    test::TestApp app(kWidth, kHeight);
    app.SetAutoBatch(autoBatch);
    test::RegisterTestScene(name, setUp);
    app.Initialize();
    app.Scenes().LoadScene(name);
    app.framesToRun = 4;
    app.Run();
    Frame frame;
    frame.image = app.CaptureFrame();
    frame.mergedDraws = static_cast<VulkanRenderer&>(app.Renderer()).Batch2D().DrawCount();
    app.Shutdown();
    return frame;
}

// Overlapping sprites of the built-in material, a tinting material, a host material, a texture
// of their own and a host drawable between them, in an order where every one covers part of
// the one before.
void MixedScene(TestScene& scene) {
    scene.UseCamera2D();
    MaterialCache& materials = *scene.Context().materialCache;
    materials.ProvideSpriteTintMaterial("half_red");
    test::AddGlassMaterial(materials);

    for (int i = 0; i < 6; ++i) {
        scene.AddSprite("Quad2D", {-100.0f + 20.0f * i, 40.0f}, {60.0f, 60.0f});
    }
    test::Sprite& tinted = scene.AddSprite("Quad2D", {-40.0f, 20.0f}, {60.0f, 60.0f});
    tinted.SetColor({0.2f, 1.0f, 0.2f, 0.5f});
    test::Sprite& own = scene.AddSprite("Quad2D", {0.0f, 0.0f}, {60.0f, 60.0f});
    own.SetTexture("half_red");
    scene.AddSprite("SpriteTint:half_red", {30.0f, 10.0f}, {60.0f, 60.0f});
    scene.AddSprite("GlassSprite", {60.0f, 0.0f}, {60.0f, 60.0f});
    scene.Add2D(
        std::make_unique<ClearingDrawable>(scene.Context(), VkRect2D{{150, 100}, {40, 40}}));
    for (int i = 0; i < 4; ++i) {
        scene.AddSprite("Quad2D", {40.0f + 15.0f * i, -30.0f}, {40.0f, 40.0f});
    }
    SpriteBatch2D& batch = scene.AddBatch();
    for (int i = 0; i < 5; ++i) {
        SpriteInstance sprite;
        sprite.position = {-120.0f + 25.0f * i, -70.0f};
        sprite.size = {30.0f, 30.0f};
        sprite.color = {1.0f, 1.0f, 1.0f, 0.5f};
        batch.Add(sprite);
    }
}

size_t DifferingPixels(const ImageData& a, const ImageData& b) {
    size_t differing = 0;
    for (uint32_t y = 0; y < a.GetHeight(); ++y) {
        for (uint32_t x = 0; x < a.GetWidth(); ++x) {
            differing += a.GetPixel(x, y) == b.GetPixel(x, y) ? 0 : 1;
        }
    }
    return differing;
}

class AutoBatchTest : public test::ProjectTest {};

TEST_F(AutoBatchTest, MergedDrawsGiveThePictureOfSeparateDrawsInPaintersOrder) {
    const Frame merged = RunScene(true, "MixedMerged", MixedScene);
    const Frame separate = RunScene(false, "MixedSeparate", MixedScene);
    ASSERT_EQ(merged.image.GetWidth(), kWidth);
    ASSERT_EQ(separate.image.GetWidth(), kWidth);
    EXPECT_EQ(DifferingPixels(merged.image, separate.image), 0u);
    // Fewer draws when merging: the six quads, then the four, became one draw each.
    EXPECT_LT(merged.mergedDraws, separate.mergedDraws);

    // Painter's order: the host drawable's magenta covers the quads drawn before it, and the
    // quads after it cover the magenta.
    const Color magenta(255, 0, 255, 255);
    EXPECT_EQ(merged.image.GetPixel(185, 105), magenta);
    EXPECT_FALSE(merged.image.GetPixel(kWidth / 2 + 40, kHeight / 2 + 30) == magenta);
    // The own texture shows on the built-in material: half-red blended over what is behind.
    const Color own = merged.image.GetPixel(kWidth / 2 - 5, kHeight / 2 + 25);
    EXPECT_GT(own.r, 150);
    EXPECT_LT(own.g, 150);
}

TEST_F(AutoBatchTest, AColourAlphaIsOpacityOnTheBuiltInMaterial) {
    // Half-transparent sprites over the black clear colour: half as bright, batch and quad alike.
    const Frame frame = RunScene(true, "Opacity", [](TestScene& scene) {
        scene.UseCamera2D();
        test::Sprite& quad = scene.AddSprite("Quad2D", {-60.0f, 0.0f}, {80.0f, 80.0f});
        quad.SetColor({1.0f, 1.0f, 1.0f, 0.5f});
        SpriteBatch2D& batch = scene.AddBatch();
        SpriteInstance sprite;
        sprite.position = {60.0f, 0.0f};
        sprite.size = {80.0f, 80.0f};
        sprite.color = {1.0f, 1.0f, 1.0f, 0.5f};
        batch.Add(sprite);
    });
    // The quadrant texture's white corner (bottom-right): half white over black is 188 in sRGB.
    for (const int centre : {-60, 60}) {
        SCOPED_TRACE(centre);
        const Color c = frame.image.GetPixel(kWidth / 2 + centre + 20, kHeight / 2 + 20);
        EXPECT_NEAR(c.r, 188, 8);
        EXPECT_NEAR(c.g, 188, 8);
        EXPECT_NEAR(c.b, 188, 8);
    }
}

TEST_F(AutoBatchTest, AnUnknownOwnTextureIsNamedAtInitialize) {
    test::TestApp app(kWidth, kHeight);
    std::string message;
    test::RegisterTestScene("UnknownTexture", [&](TestScene& scene) {
        scene.UseCamera2D();
        test::Sprite& sprite = scene.AddSprite("Quad2D", {0.0f, 0.0f}, {10.0f, 10.0f});
        sprite.SetTexture("no_such_texture");
        message = test::RuntimeErrorMessage([&] { sprite.Initialize(); });
        sprite.SetTexture("");
    });
    app.Initialize();
    app.Scenes().LoadScene("UnknownTexture");
    app.framesToRun = 2;
    app.Run();
    app.Shutdown();
    EXPECT_EQ(message, "texture \"no_such_texture\" of material \"Quad2D\" is not loaded: put "
                       "no_such_texture.png or .jpg in Content/Textures (or the archive)");
}

TEST_F(AutoBatchTest, DrawablesComeGoAndChangeMaterialBetweenFrames) {
    test::TestApp app(kWidth, kHeight);
    TestScene* current = nullptr;
    test::RegisterTestScene("Changing", [&](TestScene& scene) {
        current = &scene;
        scene.UseCamera2D();
        scene.Context().materialCache->ProvideSpriteTintMaterial("half_red");
        for (int i = 0; i < 3; ++i) {
            scene.AddSprite("Quad2D", {-60.0f + 60.0f * i, 0.0f}, {50.0f, 50.0f});
        }
    });
    app.Initialize();
    app.Scenes().LoadScene("Changing");
    app.framesToRun = 14;
    SpriteBatch2D* batch = nullptr;
    app.onFrame = [&](int iteration) {
        if (current == nullptr) {
            return;
        }
        if (iteration == 3) {
            // The middle quad moves to another material: it splits the run.
            test::Sprite& middle = *current->sprites[1];
            middle.Shutdown();
            middle.SetMaterial("SpriteTint:half_red");
            middle.Initialize();
        } else if (iteration == 4) {
            // 0 -> 100,000 -> 0 drawables, each initialised and drawn, then shut down.
            for (int i = 0; i < 100000; ++i) {
                test::Sprite& sprite = current->AddSprite(
                    "Quad2D", {static_cast<float>(i % 300) - 150.0f, 100.0f}, {2.0f, 2.0f});
                sprite.Initialize();
            }
        } else if (iteration == 6) {
            current->RemoveSprites(3);
            // And as many sprites of one batch, merged with the quads around it.
            batch = &current->AddBatch();
            batch->Initialize();
            for (int i = 0; i < 100000; ++i) {
                SpriteInstance sprite;
                sprite.position = {static_cast<float>(i % 300) - 150.0f, -100.0f};
                sprite.size = {2.0f, 2.0f};
                batch->Add(sprite);
            }
        } else if (iteration == 8 && batch != nullptr) {
            batch->Clear();
        }
    };
    app.Run();
    const ImageData frame = app.CaptureFrame();
    app.Shutdown();
    // The moved quad shows the half-red tint material; its neighbours keep the quadrants.
    const Color middle = frame.GetPixel(kWidth / 2 + 12, kHeight / 2 + 12);
    EXPECT_GT(middle.r, 150);
    EXPECT_LT(middle.g, 100);
    const Color right = frame.GetPixel(kWidth / 2 + 60 + 12, kHeight / 2 + 12);
    EXPECT_EQ(right, Color(255, 255, 255, 255));
    // The removed drawables and the cleared batch left nothing behind.
    EXPECT_EQ(frame.GetPixel(kWidth / 2, kHeight / 2 - 100), Color(0, 0, 0, 255));
    EXPECT_EQ(frame.GetPixel(kWidth / 2, kHeight / 2 + 100), Color(0, 0, 0, 255));
}

} // namespace
} // namespace lorvane
