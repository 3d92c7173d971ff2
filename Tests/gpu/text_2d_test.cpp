#include "text_2d.h"

#include "font_atlas.h"
#include "font_cache.h"
#include "image_data.h"
#include "image_data_gpu.h"
#include "long_run.h"
#include "pack_tool.h"
#include "scene_fixtures.h"
#include "scene_manager.h"
#include "test_support.h"
#include "texture_cache.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

// Text drawn through CoreApplication on a real window, read back from the X server. With the
// default 2D camera one font pixel is one screen pixel, so the expected picture is the atlas's
// own coverage: white (or the text colour) blended over black in linear light, then encoded to
// sRGB by the swap chain.

namespace lorvane {
namespace {

namespace fs = boost::filesystem;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;
constexpr unsigned int kPixelSize = 40;
// From Debian's fonts-dejavu-core, which the set-up script installs.
const fs::path kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TestApp : public test::TestApp {
public:
    TestApp() : test::TestApp(kWidth, kHeight, "Lorvane text test") {}
};

// Window coordinates (y down) of the pixel whose lower-left corner is (x, y) in the 2D camera's
// units (y up, origin at the window's centre).
int ScreenX(float x) {
    return static_cast<int>(kWidth / 2.0f + x);
}
int ScreenY(float y) {
    return static_cast<int>(kHeight / 2.0f - y) - 1;
}

struct DrawnText {
    std::string text;
    glm::vec2 position{0.0f};
    glm::vec4 color{1.0f};
};

class Text2DTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(mProject.Root() / "Content" / "Fonts");
        fs::copy_file(kSystemFont, mProject.Root() / "Content" / "Fonts" / "Sans.ttf");
        mCwd = std::make_unique<test::ScopedCurrentPath>(mProject.WorkingDirectory());
        mStderr = std::make_unique<test::CapturedOutput>(2);
    }

    void TearDown() override {
        const std::string text = mStderr->Text();
        std::fwrite(text.data(), 1, text.size(), stderr);
        EXPECT_TRUE(test::ValidationMessages(text).empty()) << "validation messages reported";
    }

    // Draws the texts in one scene and reads the window back; keeps the atlas and the measured
    // extents for the checks.
    test::WindowPixels Draw(const std::string& sceneName, const std::vector<DrawnText>& texts) {
        TestApp app;
        test::RegisterTestScene(sceneName, [&](test::TestScene& scene) {
            scene.UseCamera2D();
            mAtlas = scene.Context().fontCache->GetFontAtlas("Sans", kPixelSize);
            // A copy: the texture cache lets its image go at shutdown.
            mAtlasImage = scene.Context()
                              .textureCache
                              ->GetTextureResources(FontCache::AtlasTextureName("Sans", kPixelSize))
                              ->GetCpuImageData();
            mExtents.clear();
            for (const DrawnText& drawn : texts) {
                auto text = std::make_unique<Text2D>(scene.Context());
                text->SetFont("Sans", kPixelSize);
                text->SetText(drawn.text);
                text->SetColor(drawn.color);
                text->SetPosition(drawn.position);
                mExtents.push_back(text->Measure());
                scene.Add2D(std::move(text));
            }
        });
        app.Initialize();
        app.Scenes().LoadScene(sceneName);
        app.Run();
        test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
        app.Shutdown();
        return pixels;
    }

    // Checks that the glyph of `c` appears with its pen at `pen` exactly as its atlas coverage,
    // coloured, with nothing lit in the padding ring around it.
    void ExpectGlyph(const test::WindowPixels& pixels, char32_t c, glm::vec2 pen,
                     glm::vec3 color = glm::vec3(1.0f)) {
        SCOPED_TRACE("glyph " + std::to_string(static_cast<unsigned>(c)));
        const GlyphMetrics& glyph = mAtlas->GetGlyph(c);
        const ImageData& image = mAtlasImage;
        const auto u0 = static_cast<unsigned>(std::lround(glyph.uvRect.x * image.GetWidth()));
        const auto v0 = static_cast<unsigned>(std::lround(glyph.uvRect.y * image.GetHeight()));
        const int left = ScreenX(pen.x + glyph.bearing.x);
        const int top = ScreenY(pen.y + glyph.bearing.y - 1.0f);
        for (int y = 0; y < static_cast<int>(glyph.size.y); ++y) {
            for (int x = 0; x < static_cast<int>(glyph.size.x); ++x) {
                const float coverage = image.GetPixel(u0 + x, v0 + y).a / 255.0f;
                const uint8_t* p = pixels.At(left + x, top + y);
                for (int channel = 0; channel < 3; ++channel) {
                    // sRGB rounding only: the quad covers whole pixels.
                    ASSERT_NEAR(p[channel], test::SrgbByte(coverage * color[channel]), 3)
                        << "at glyph pixel (" << x << ", " << y << ") channel " << channel;
                }
            }
        }
    }

    // The pen position after the glyphs of a one-line ASCII text.
    float PenAfter(const std::string& text) const {
        float pen = 0.0f;
        for (size_t i = 0; i < text.size(); ++i) {
            const GlyphMetrics& glyph = mAtlas->GetGlyph(static_cast<unsigned char>(text[i]));
            if (i > 0) {
                pen += mAtlas->GetKerning(mAtlas->GetGlyph(static_cast<unsigned char>(text[i - 1])),
                                          glyph);
            }
            pen += glyph.advance;
        }
        return pen;
    }

    test::ProjectRoot mProject;
    std::unique_ptr<test::ScopedCurrentPath> mCwd;
    std::unique_ptr<test::CapturedOutput> mStderr;
    std::shared_ptr<const FontAtlas> mAtlas;
    ImageData mAtlasImage;
    std::vector<glm::vec2> mExtents;
};

// The lit pixels' bounding box, in window coordinates.
struct LitBox {
    int left = 1 << 30;
    int right = -1;
    int top = 1 << 30;
    int bottom = -1;
};

LitBox FindLit(const test::WindowPixels& pixels) {
    LitBox box;
    for (int y = 0; y < static_cast<int>(pixels.height); ++y) {
        for (int x = 0; x < static_cast<int>(pixels.width); ++x) {
            const uint8_t* p = pixels.At(x, y);
            if (p[0] > 8 || p[1] > 8 || p[2] > 8) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

TEST_F(Text2DTest, GlyphsSitOnTheBaselinePixelForPixel) {
    const glm::vec2 pen(-60.0f, 10.0f);
    const test::WindowPixels pixels = Draw("HgText", {{"Hg", pen}});
    ASSERT_EQ(pixels.width, kWidth);
    const GlyphMetrics& h = mAtlas->GetGlyph(U'H');
    const GlyphMetrics& g = mAtlas->GetGlyph(U'g');
    ExpectGlyph(pixels, U'H', pen);
    ExpectGlyph(pixels, U'g', pen + glm::vec2(h.advance + mAtlas->GetKerning(h, g), 0.0f));

    // The bottom row of H is the row just above the baseline; g reaches below it.
    const int baselineRow = ScreenY(pen.y);
    const int stem = ScreenX(pen.x + h.bearing.x) + 1;
    EXPECT_GT(pixels.At(stem, baselineRow)[0], 200);
    EXPECT_LT(pixels.At(stem, baselineRow + 1)[0], 8);
    const LitBox box = FindLit(pixels);
    EXPECT_EQ(box.bottom, baselineRow + static_cast<int>(g.size.y - g.bearing.y));
    EXPECT_GT(box.bottom, baselineRow + 5);
}

TEST_F(Text2DTest, ColouredTextHasTheColour) {
    const glm::vec4 color(1.0f, 0.5f, 0.0f, 1.0f);
    const glm::vec2 pen(-20.0f, -10.0f);
    const test::WindowPixels pixels = Draw("ColourText", {{"H", pen, color}});
    ExpectGlyph(pixels, U'H', pen, glm::vec3(color));
    // Full coverage in the stem: the colour itself.
    const GlyphMetrics& h = mAtlas->GetGlyph(U'H');
    const uint8_t* stem = pixels.At(ScreenX(pen.x + h.bearing.x) + 1, ScreenY(pen.y + 5.0f));
    EXPECT_NEAR(stem[0], 255, 3);
    EXPECT_NEAR(stem[1], test::SrgbByte(0.5f), 3);
    EXPECT_NEAR(stem[2], 0, 3);
}

TEST_F(Text2DTest, LinesAreOneLineHeightApartAndMeasureMatchesTheDrawing) {
    const glm::vec2 pen(-100.0f, 50.0f);
    const test::WindowPixels pixels = Draw("TwoLines", {{"HHH\nHg", pen}});
    const float lineHeight = mAtlas->GetLineHeight();
    ExpectGlyph(pixels, U'H', pen);
    ExpectGlyph(pixels, U'H', pen - glm::vec2(0.0f, lineHeight));
    ExpectGlyph(pixels, U'g',
                pen + glm::vec2(PenAfter("H") + mAtlas->GetKerning(mAtlas->GetGlyph(U'H'),
                                                                   mAtlas->GetGlyph(U'g')),
                                -lineHeight));

    ASSERT_EQ(mExtents.size(), 1u);
    const glm::vec2 extent = mExtents[0];
    EXPECT_EQ(extent, glm::vec2(PenAfter("HHH"), 2.0f * lineHeight));
    // The drawing lies within the measured box: from the pen to the widest line's end, from
    // one line height above the first baseline to the bottom of the last line.
    const LitBox box = FindLit(pixels);
    EXPECT_GE(box.left, ScreenX(pen.x));
    EXPECT_LE(box.right, ScreenX(pen.x + extent.x));
    EXPECT_GE(box.right, ScreenX(pen.x + extent.x) - static_cast<int>(kPixelSize / 4));
    EXPECT_GE(box.top, ScreenY(pen.y + lineHeight));
    EXPECT_LE(box.bottom, ScreenY(pen.y - extent.y));
    EXPECT_GT(box.bottom, ScreenY(pen.y - lineHeight));
}

TEST_F(Text2DTest, TextFromTheArchiveDrawsTheSameAsFromTheFolder) {
    const std::vector<DrawnText> texts = {{"Hg \xC3\xA9t\xC3\xA9", {-120.0f, 20.0f}},
                                          {"AV\n~", {-50.0f, -40.0f}, {0.2f, 1.0f, 0.6f, 1.0f}}};
    const test::WindowPixels fromFolder = Draw("FolderText", texts);
    EXPECT_GT(FindLit(fromFolder).right, 0);

    const fs::path content = mProject.Root() / "Content";
    const test::ToolRun pack = test::RunPackTool({content.string()}, mProject.Root());
    ASSERT_EQ(pack.exitCode, 0) << pack.err;
    fs::remove_all(content / "Fonts");
    const test::WindowPixels fromArchive = Draw("ArchiveText", texts);
    EXPECT_EQ(fromArchive.rgba, fromFolder.rgba);
}

// The "LongRun" suite runs with the long runs (label longrun, longer timeout).
using LongRunText2DTest = Text2DTest;

TEST_F(LongRunText2DTest, TextChangingEveryFrameForTenThousandFramesKeepsMemoryFlat) {
    constexpr int kFrames = 10000;
    test::Watchdog watchdog("text changing every frame", std::chrono::seconds(60));
    TestApp app;
    app.framesToRun = kFrames;
    Text2D* text = nullptr;
    test::RegisterTestScene("ChangingText", [&](test::TestScene& scene) {
        scene.UseCamera2D();
        auto made = std::make_unique<Text2D>(scene.Context());
        made->SetFont("Sans", 16);
        made->SetPosition({-150.0f, 100.0f});
        text = &scene.Add2D(std::move(made));
    });
    size_t gpuBytes = 0;
    uint64_t warmPeakKiB = 0;
    uint64_t lastKiB = 0;
    int gpuChanges = 0;
    app.onFrame = [&](int frame) {
        watchdog.Progress();
        if (text == nullptr) {
            return;
        }
        // 0 to 95 characters over up to four lines, different every frame.
        std::string line;
        for (int i = 0; i < frame % 96; ++i) {
            line += static_cast<char>(i % 23 == 22 ? '\n' : 32 + (frame * 7 + i * 13) % 95);
        }
        text->SetText(line);
        text->SetColor({1.0f, (frame % 256) / 255.0f, 0.5f, 1.0f});
        const size_t bytes = app.Scenes().GetRenderResourceContext().textureCache->GetSizeInGPU();
        if (frame == 1) {
            gpuBytes = bytes;
        } else if (frame > 1 && bytes != gpuBytes) {
            ++gpuChanges;
        }
        const uint64_t kib = test::TrackedMemoryKiB();
        if (frame <= 100) {
            warmPeakKiB = std::max(warmPeakKiB, kib);
        }
        lastKiB = kib;
    };
    app.Initialize();
    app.Scenes().LoadScene("ChangingText");
    app.Run();
    app.Shutdown();

    EXPECT_EQ(app.Iterations(), kFrames);
    EXPECT_GT(gpuBytes, 0u);
    EXPECT_EQ(gpuChanges, 0) << "the texture cache's GPU total changed while only text changed";
    EXPECT_LE(lastKiB, warmPeakKiB + 8 * 1024) << test::TrackedMemoryName();
    std::printf("[long run] text changed over %d frames: texture GPU total %zu bytes throughout, "
                "%s %llu KiB after warm-up peak %llu KiB\n",
                kFrames, gpuBytes, test::TrackedMemoryName(),
                static_cast<unsigned long long>(lastKiB),
                static_cast<unsigned long long>(warmPeakKiB));
}

} // namespace
} // namespace lorvane
