#include "shape_batch_2d.h"

#include "image_data.h"
#include "project_test.h"
#include "scene_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Shape batches drawn through CoreApplication and read back from the presented frame. Pixels
// are sampled inside shapes and bands, a few pixels from their edges, with a tolerance for sRGB
// rounding; only the antialiasing test looks at the edges themselves.

namespace lorvane {
namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;

using test::TestScene;

const glm::vec4 kRed{1, 0, 0, 1};
const glm::vec4 kGreen{0, 1, 0, 1};
const glm::vec4 kBlue{0, 0, 1, 1};
const glm::vec4 kWhite{1, 1, 1, 1};
const glm::vec4 kYellow{1, 1, 0, 1};
const glm::vec4 kMagenta{1, 0, 1, 1};
const glm::vec4 kCyan{0, 1, 1, 1};

// Window pixel (y down) under a point of the 2D camera (y up, origin centred).
const uint8_t* At(const test::WindowPixels& pixels, float x, float y) {
    return pixels.At(static_cast<uint32_t>(kWidth / 2.0f + x),
                     static_cast<uint32_t>(kHeight / 2.0f - y));
}

void ExpectColor(const test::WindowPixels& pixels, float x, float y, const glm::vec4& color) {
    const uint8_t* p = At(pixels, x, y);
    const bool near = std::abs(p[0] - color.r * 255) <= 6 && std::abs(p[1] - color.g * 255) <= 6 &&
                      std::abs(p[2] - color.b * 255) <= 6;
    EXPECT_TRUE(near) << "at (" << x << ", " << y << ") got " << int(p[0]) << "," << int(p[1])
                      << "," << int(p[2]) << " expected " << color.r * 255 << "," << color.g * 255
                      << "," << color.b * 255;
}

const glm::vec4 kBlack{0, 0, 0, 1};

class ShapeRenderingTest : public test::ProjectTest {};

class SampledApp : public test::TestApp {
public:
    explicit SampledApp(uint32_t samples) : test::TestApp(kWidth, kHeight) {
        mMsaaSamples = samples;
    }
};

void AddShapes(TestScene& scene) {
    scene.UseCamera2D();
    auto& shapes = scene.Add2D(std::make_unique<ShapeBatch2D>(scene.Context()));
    shapes.AddRect({-100.0f, 60.0f}, {40.0f, 30.0f}, kRed);
    shapes.AddRect({0.0f, 60.0f}, {60.0f, 40.0f}, kGreen, 0.0f, 6.0f);
    shapes.AddRect({100.0f, 60.0f}, {40.0f, 40.0f}, kBlue, 45.0f);
    shapes.AddLine({-140.0f, -20.0f}, {-60.0f, -20.0f}, 8.0f, kWhite);
    shapes.AddCircle({30.0f, -20.0f}, 25.0f, kYellow);
    shapes.AddCircle({100.0f, -20.0f}, 25.0f, kMagenta, 5.0f);
    // A "C" opening to the right.
    shapes.AddPolygon({{-140, -100},
                       {-110, -100},
                       {-110, -90},
                       {-130, -90},
                       {-130, -80},
                       {-110, -80},
                       {-110, -70},
                       {-140, -70}},
                      kCyan);
    // Later over earlier: a white dot on the red rectangle.
    shapes.AddCircle({-100.0f, 60.0f}, 4.0f, kWhite);

    // The batch's own position and scale apply on top: a 10 x 10 square becomes 20 x 20
    // around (-40, -100).
    auto& moved = scene.Add2D(std::make_unique<ShapeBatch2D>(scene.Context()));
    moved.AddRect({0.0f, 0.0f}, {10.0f, 10.0f}, kGreen);
    moved.SetPosition({-40.0f, -100.0f});
    moved.SetScale({2.0f, 2.0f});
}

TEST_F(ShapeRenderingTest, ShapesFilledAndOutlinedLandAtTheirPlaces) {
    test::TestApp app(kWidth, kHeight);
    test::RegisterTestScene("Shapes", AddShapes);
    app.Initialize();
    app.Scenes().LoadScene("Shapes");
    app.Run();
    const test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
    app.Shutdown();
    ASSERT_EQ(pixels.width, kWidth);

    struct Probe {
        float x;
        float y;
        glm::vec4 color;
    };
    const Probe probes[] = {
        // Filled rectangle, the dot on it and the black beyond it.
        {-115.0f, 50.0f, kRed},
        {-100.0f, 60.0f, kWhite},
        {-100.0f, 80.0f, kBlack},
        // Outline 6 wide inside the edge; the middle stays clear.
        {-27.0f, 60.0f, kGreen},
        {0.0f, 77.0f, kGreen},
        {0.0f, 60.0f, kBlack},
        {-22.0f, 60.0f, kBlack},
        // Turned 45 degrees: a diamond reaching 28 from its middle along the axes, and not the
        // corners an upright square would have.
        {125.0f, 60.0f, kBlue},
        {100.0f, 35.0f, kBlue},
        {117.0f, 77.0f, kBlack},
        // Line 8 thick.
        {-100.0f, -17.0f, kWhite},
        {-100.0f, -23.0f, kWhite},
        {-100.0f, -27.0f, kBlack},
        {-56.0f, -20.0f, kBlack},
        // Filled circle, ring 5 wide.
        {30.0f, -20.0f, kYellow},
        {30.0f, 1.0f, kYellow},
        {50.0f, -40.0f, kBlack},
        {122.0f, -20.0f, kMagenta},
        {100.0f, -43.0f, kMagenta},
        {100.0f, -20.0f, kBlack},
        {115.0f, -20.0f, kBlack},
        // Concave polygon: its arms and back filled, the notch clear.
        {-120.0f, -95.0f, kCyan},
        {-120.0f, -75.0f, kCyan},
        {-135.0f, -85.0f, kCyan},
        {-120.0f, -85.0f, kBlack},
        // The moved and scaled batch.
        {-33.0f, -93.0f, kGreen},
        {-47.0f, -107.0f, kGreen},
        {-27.0f, -100.0f, kBlack},
    };
    for (const Probe& probe : probes) {
        ExpectColor(pixels, probe.x, probe.y, probe.color);
    }
}

// With MSAA the diamond's slanted edges blend into the background; at one sample every pixel
// is either blue or black.
TEST_F(ShapeRenderingTest, EdgesAreAntialiasedWithMsaaOnly) {
    struct Case {
        uint32_t samples;
        bool blended;
    };
    for (const Case c : {Case{1, false}, Case{4, true}}) {
        SCOPED_TRACE(c.samples);
        SampledApp app(c.samples);
        const std::string name = "Diamond" + std::to_string(c.samples);
        test::RegisterTestScene(name, [](TestScene& scene) {
            scene.UseCamera2D();
            auto& shapes = scene.Add2D(std::make_unique<ShapeBatch2D>(scene.Context()));
            shapes.AddRect({0.0f, 0.0f}, {100.0f, 100.0f}, kBlue, 30.0f);
        });
        app.Initialize();
        app.Scenes().LoadScene(name);
        app.Run();
        const test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
        app.Shutdown();
        int partial = 0;
        int full = 0;
        for (uint32_t y = 0; y < kHeight; ++y) {
            for (uint32_t x = 0; x < kWidth; ++x) {
                const int blue = pixels.At(x, y)[2];
                partial += blue > 20 && blue < 235 ? 1 : 0;
                full += blue >= 235 ? 1 : 0;
            }
        }
        // The square covers 10,000 pixels.
        EXPECT_NEAR(full, 10000, 600);
        if (c.blended) {
            EXPECT_GT(partial, 100);
        } else {
            EXPECT_EQ(partial, 0);
        }
    }
}

} // namespace
} // namespace lorvane
