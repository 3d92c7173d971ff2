#include "texture_cache.h"

#include "image_data.h"
#include "material.h"
#include "material_cache.h"
#include "project_test.h"
#include "scene_fixtures.h"
#include "sprite_batch_2d.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// Texture filters drawn through CoreApplication and read back from the presented frame.

namespace lorvane {
namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr unsigned kTexels = 16;
constexpr unsigned kScale = 8;

using test::TestScene;

// Every texel its own colour, so a block showing a neighbour's or a blend shows. Kept away from
// the darkest values, which the sRGB round trip does not keep to one step.
Color TexelColor(unsigned x, unsigned y) {
    return Color(static_cast<uint8_t>(x * 13 + 40), static_cast<uint8_t>(y * 13 + 40),
                 static_cast<uint8_t>(((x + y) % 2) * 255));
}

ImageData Distinct() {
    ImageData image(kTexels, kTexels);
    for (unsigned y = 0; y < kTexels; ++y) {
        for (unsigned x = 0; x < kTexels; ++x) {
            image.SetPixel(x, y, TexelColor(x, y));
        }
    }
    return image;
}

// Red and blue texels in a checker: any mip level above the base one is purple.
ImageData Checker() {
    ImageData image(kTexels, kTexels);
    for (unsigned y = 0; y < kTexels; ++y) {
        for (unsigned x = 0; x < kTexels; ++x) {
            image.SetPixel(x, y, (x + y) % 2 == 0 ? Color(255, 0, 0) : Color(0, 0, 255));
        }
    }
    return image;
}

// sRGB texture to sRGB target loses at most one step.
bool Near(const uint8_t* p, Color c, int tolerance = 1) {
    return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance &&
           std::abs(p[2] - c.b) <= tolerance;
}

SpriteInstance Sprite(glm::vec2 position, glm::vec2 size) {
    SpriteInstance sprite;
    sprite.position = position;
    sprite.size = size;
    return sprite;
}

class TextureFilterTest : public test::ProjectTest {};

// The big sprite's top-left pixel in window coordinates (y down); the camera's origin is the
// window's centre, so whole-pixel sizes land on whole pixels.
constexpr uint32_t kLeft = kWidth / 2 - 60 - kTexels * kScale / 2;
constexpr uint32_t kTop = kHeight / 2 - kTexels * kScale / 2;

// The filter is set after the sprites were initialised and drawn: they follow it.
TEST_F(TextureFilterTest, NearestShowsExactTexelBlocksAndNoMipBlur) {
    test::TestApp app(kWidth, kHeight);
    TextureCache* textures = nullptr;
    test::RegisterTestScene("Nearest", [&textures](TestScene& scene) {
        scene.UseCamera2D();
        textures = scene.Context().textureCache;
        textures->AddTexture("distinct", Distinct());
        textures->AddTexture("checker", Checker());
        MaterialCache& materials = *scene.Context().materialCache;
        const std::string distinct =
            materials.ProvideSpriteTintMaterial("distinct")->GetMaterialSettings().materialName;
        const std::string checker =
            materials.ProvideSpriteTintMaterial("checker")->GetMaterialSettings().materialName;
        scene.AddBatch(distinct).Add(
            Sprite({-60.0f, 0.0f}, glm::vec2(static_cast<float>(kTexels * kScale))));
        // Half size: the base level only ever shows red or blue.
        scene.AddBatch(checker).Add(
            Sprite({100.0f, 0.0f}, glm::vec2(static_cast<float>(kTexels / 2))));
    });
    app.framesToRun = 6;
    app.onFrame = [&textures](int frame) {
        if (frame == 3) {
            textures->SetFilter("distinct", TextureFilter::Nearest);
            textures->SetFilter("checker", TextureFilter::Nearest);
        }
    };
    app.Initialize();
    app.Scenes().LoadScene("Nearest");
    app.Run();
    const test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
    app.Shutdown();

    ASSERT_EQ(pixels.width, kWidth);
    int wrong = 0;
    for (uint32_t y = 0; y < kTexels * kScale; ++y) {
        for (uint32_t x = 0; x < kTexels * kScale; ++x) {
            const Color expected = TexelColor(x / kScale, y / kScale);
            const uint8_t* p = pixels.At(kLeft + x, kTop + y);
            if (!Near(p, expected) && wrong++ < 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") of the scaled sprite is "
                              << int(p[0]) << "," << int(p[1]) << "," << int(p[2]) << ", its texel "
                              << int(expected.r) << "," << int(expected.g) << ","
                              << int(expected.b);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    for (uint32_t y = 0; y < kTexels / 2; ++y) {
        for (uint32_t x = 0; x < kTexels / 2; ++x) {
            const uint8_t* p =
                pixels.At(kWidth / 2 + 100 - kTexels / 4 + x, kHeight / 2 - kTexels / 4 + y);
            EXPECT_TRUE(Near(p, Color(255, 0, 0)) || Near(p, Color(0, 0, 255)))
                << "pixel (" << x << ", " << y << ") of the shrunk checker is " << int(p[0]) << ","
                << int(p[1]) << "," << int(p[2]);
        }
    }
}

// The default blends: the same scaled sprite shows colours between its texels.
TEST_F(TextureFilterTest, LinearIsTheDefaultAndBlends) {
    test::TestApp app(kWidth, kHeight);
    test::RegisterTestScene("Linear", [](TestScene& scene) {
        scene.UseCamera2D();
        TextureCache& textures = *scene.Context().textureCache;
        textures.AddTexture("distinct", Distinct());
        EXPECT_EQ(textures.GetFilter("distinct"), TextureFilter::Linear);
        const std::string distinct = scene.Context()
                                         .materialCache->ProvideSpriteTintMaterial("distinct")
                                         ->GetMaterialSettings()
                                         .materialName;
        scene.AddBatch(distinct).Add(
            Sprite({-60.0f, 0.0f}, glm::vec2(static_cast<float>(kTexels * kScale))));
    });
    app.Initialize();
    app.Scenes().LoadScene("Linear");
    app.Run();
    const test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
    app.Shutdown();

    // On a block's edge linear filtering is halfway to the next texel.
    const uint8_t* edge = pixels.At(kLeft + 4 * kScale, kTop + 4 * kScale + kScale / 2);
    EXPECT_FALSE(Near(edge, TexelColor(4, 4), 4));
    EXPECT_FALSE(Near(edge, TexelColor(3, 4), 4));
}

} // namespace
} // namespace lorvane
