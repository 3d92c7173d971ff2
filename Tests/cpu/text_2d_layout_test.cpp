/*
 * Each test runs in a fresh temporary working directory, with DejaVu Sans copied to
 * Content/Fonts/Sans.ttf so that FontCache finds it under the name "Sans". The fixture wires its
 * own texture, material and font caches to a recording renderer. It loads the 30 pixel atlas once
 * and, in its destructor, releases fonts, then textures, then materials. Expected extents and
 * corners are computed from that atlas, through PenEnd or its glyph metrics, so the checks follow
 * the font's real metrics instead of fixed numbers.
 */
#include "text_2d.h"

#include "camera_2d.h"
#include "font_atlas.h"
#include "font_cache.h"
#include "i_application.h"
#include "image_fixtures.h"
#include "material.h"
#include "material_cache.h"
#include "recording_doubles.h"
#include "test_support.h"
#include "texture_cache.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <string>
#include <vector>

// Text2D's layout and its life on a renderer without a GPU: what Measure reports, what reaches
// the per-drawable backend, and what changing the text does not create.

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::RecordingRenderer;
using test::RuntimeErrorMessage;
using test::ScopedCurrentPath;
using test::TempDir;

// The tests depend on this file existing; boost's copy_file throws if it is absent, so the fixture
// cannot be built without it.
const fs::path kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr unsigned int kPixelSize = 30;

class Text2DLayoutTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the working directory is already the temporary
    // one when this body runs; the atlas is fetched only after the font has been copied in.
    Text2DLayoutTest() {
        fs::create_directories(mDir.Path() / "Content" / "Fonts");
        fs::copy_file(kSystemFont, mDir.Path() / "Content" / "Fonts" / "Sans.ttf");
        mRenderer.provideTextureResources = true;
        // The fixture keeps this atlas for the whole test, so one atlas of this font and size
        // stays loaded throughout.
        mAtlas = mFonts.GetFontAtlas("Sans", kPixelSize);
    }
    // Fonts go first because FontCache was built on the texture cache; all three caches are
    // emptied before the members themselves are destroyed.
    ~Text2DLayoutTest() override {
        mFonts.ReleaseAll();
        mTextures.ReleaseAll();
        mMaterials.ReleaseAll();
    }

    RenderResourceContext Context() {
        return RenderResourceContext{&mRenderer, nullptr, &mTextures, &mMaterials, &mFonts};
    }

    // The pen's end after the code points, kerning included; U+0100 stands for the box.
    float PenEnd(const std::u32string& text) const {
        float pen = 0.0f;
        const GlyphMetrics* previous = nullptr;
        // Kerning is taken between the previous glyph and the current one, before the current
        // glyph's advance: "AV" gives advance(A) + kern(A,V) + advance(V).
        for (const char32_t c : text) {
            const GlyphMetrics& glyph = mAtlas->GetGlyph(c);
            if (previous != nullptr) {
                pen += mAtlas->GetKerning(*previous, glyph);
            }
            pen += glyph.advance;
            previous = &glyph;
        }
        return pen;
    }

    TempDir mDir;
    ScopedCurrentPath mCwd{mDir.Path()};
    RecordingRenderer mRenderer;
    TextureCache mTextures{&mRenderer};
    MaterialCache mMaterials{&mRenderer};
    FontCache mFonts{&mTextures};
    // Held as a shared_ptr, so tests can read its glyphs and kerning next to the Text2D under
    // test.
    std::shared_ptr<const FontAtlas> mAtlas;
};

TEST_F(Text2DLayoutTest, MeasureIsTheWidestLineAndTheLineHeightPerLine) {
    Text2D text(Context());
    // Empty text measures zero whether or not a font has been set.
    EXPECT_EQ(text.Measure(), glm::vec2(0.0f));
    text.SetText("AV");
    // Text set before any font measures zero; setting the font afterwards must bring the measure
    // up to date.
    EXPECT_EQ(text.Measure(), glm::vec2(0.0f)) << "no font yet";
    text.SetFont("Sans", kPixelSize);
    const float lineHeight = mAtlas->GetLineHeight();
    EXPECT_EQ(text.Measure(), glm::vec2(PenEnd(U"AV"), lineHeight)) << "the font came later";
    // A pair that kerns tighter shows that Measure includes kerning rather than just adding
    // advances.
    EXPECT_LT(PenEnd(U"AV"), PenEnd(U"A") + PenEnd(U"V")) << "kerned";

    struct Case {
        const char* text;
        glm::vec2 extent;
    };
    // A trailing newline still counts as a line, so "\n\n" is three empty lines of width 0; spaces
    // count by their advances; the accented text is decoded from UTF-8 before its glyphs are
    // looked up.
    const Case cases[] = {
        {"", {0.0f, 0.0f}},
        {"H", {PenEnd(U"H"), lineHeight}},
        {"Hi\nWide line", {PenEnd(U"Wide line"), 2.0f * lineHeight}},
        {"Wide line\nHi", {PenEnd(U"Wide line"), 2.0f * lineHeight}},
        {"H\n", {PenEnd(U"H"), 2.0f * lineHeight}},
        {"\n\n", {0.0f, 3.0f * lineHeight}},
        {"  ", {PenEnd(U"  "), lineHeight}},
        {u8"\u00e9t\u00e9", {PenEnd(U"\u00e9t\u00e9"), lineHeight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        text.SetText(c.text);
        EXPECT_EQ(text.Measure(), c.extent);
    }
    // Scale applies on screen, not to the measure.
    text.SetScale({2.0f, 2.0f});
    text.SetText(cases[2].text);
    EXPECT_EQ(text.Measure(), cases[2].extent);
}

TEST_F(Text2DLayoutTest, InvalidUtf8ShowsOneBoxPerBadByte) {
    Text2D text(Context());
    text.SetFont("Sans", kPixelSize);
    const char32_t box = U'\x100';
    struct Case {
        const char* name;
        std::string bytes;
        std::u32string drawn;
    };
    // A well-formed sequence gives one box per code point the atlas lacks, even a valid C1
    // control; a malformed sequence gives one box for each of its bytes, so overlong, surrogate
    // and past-range encodings draw two to four boxes.
    const Case cases[] = {
        {"two-byte", "a\xC3\xA9", U"a\u00e9"},
        {"outside the atlas", "\xE2\x82\xAC\xF0\x9F\x98\x80", {box, box}},
        {"lone lead byte", "\xC3", {box}},
        {"stray continuation", "\x80\xBF", {box, box}},
        {"cut short at the end", "a\xE2\x82", {U'a', box, box}},
        {"cut short by an ASCII byte", "\xE2\x82" "b", {box, box, U'b'}},
        {"overlong slash", "\xC0\xAF", {box, box}},
        {"overlong three-byte", "\xE0\x80\xAF", {box, box, box}},
        {"surrogate", "\xED\xA0\x80", {box, box, box}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {box, box, box, box}},
        {"not a lead byte", "\xF8\x88\x80\x80\x80", {box, box, box, box, box}},
        {"C1 control, valid", "\xC2\x85", {box}},
    };
    // Draw needs an initialised camera, and the text is initialised only after its font is set.
    test::ScreenSettingsApp app{800, 600};
    Camera2D camera(app);
    camera.Initialize();
    text.Initialize();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        text.SetText(c.bytes);
        EXPECT_EQ(text.Measure().x, PenEnd(c.drawn));
        // One quad per visible glyph: every bad byte draws its own box.
        size_t visible = 0;
        for (const char32_t drawn : c.drawn) {
            // Glyphs of zero width, such as a space, get no quad, so only glyphs that have a size
            // are counted.
            visible += mAtlas->GetGlyph(drawn).size.x > 0.0f ? 1 : 0;
        }
        text.Draw(camera);
        ASSERT_FALSE(mRenderer.drawableLog.submissions.empty());
        // Four corners per visible glyph in each submission.
        EXPECT_EQ(mRenderer.drawableLog.submissions.back().quadVertices.size(), 4 * visible);
    }
    text.Shutdown();
}

TEST_F(Text2DLayoutTest, GlyphQuadsSitOnTheBaselineByTheirBearings) {
    test::ScreenSettingsApp app{800, 600};
    Camera2D camera(app);
    camera.Initialize();
    Text2D text(Context());
    text.SetFont("Sans", kPixelSize);
    // The newline draws nothing, so three glyphs give the 12 corners expected below.
    text.SetText("Hg\nA");
    const glm::vec4 color(0.25f, 0.5f, 1.0f, 0.75f);
    text.SetColor(color);
    text.SetPosition({10.0f, 20.0f});
    // Position and rotation are kept out of the vertices; they reach the draw only through the
    // model matrix.
    text.SetRotation(30.0f);
    text.Initialize();
    text.Update(0.0f);
    text.Draw(camera);
    ASSERT_EQ(mRenderer.drawableLog.submissions.size(), 1u);
    const auto& submission = mRenderer.drawableLog.submissions[0];
    // Position, rotation and scale reach the draw as the model matrix, as for every 2D drawable.
    EXPECT_EQ(submission.model, text.GetTransform().GetModelMatrix());
    EXPECT_EQ(submission.view, camera.GetWorldView());
    const std::vector<Vertex2D>& v = submission.quadVertices;
    ASSERT_EQ(v.size(), 12u);

    const GlyphMetrics& h = mAtlas->GetGlyph(U'H');
    const GlyphMetrics& g = mAtlas->GetGlyph(U'g');
    const GlyphMetrics& a = mAtlas->GetGlyph(U'A');
    struct Expected {
        const GlyphMetrics& glyph;
        glm::vec2 pen;
    };
    // A new line returns the pen to x = 0 and moves it down by one line height.
    const Expected expected[] = {
        {h, {0.0f, 0.0f}},
        {g, {h.advance + mAtlas->GetKerning(h, g), 0.0f}},
        {a, {0.0f, -mAtlas->GetLineHeight()}},
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const GlyphMetrics& glyph = expected[i].glyph;
        // bearing.y is the height of the glyph's top above the baseline; for example, a glyph 22
        // high with bearing.y 16 starts 6 below the baseline.
        const glm::vec2 bottomLeft =
            expected[i].pen + glm::vec2(glyph.bearing.x, glyph.bearing.y - glyph.size.y);
        const glm::vec2 topRight = bottomLeft + glyph.size;
        // Corners bottom-left, bottom-right, top-right, top-left; the top edge shows v0.
        EXPECT_EQ(v[4 * i + 0].position, bottomLeft);
        EXPECT_EQ(v[4 * i + 2].position, topRight);
        // Bottom-left samples (u0, v1) and top-right samples (u1, v0), the same vertical flip as
        // in sprites.
        EXPECT_EQ(v[4 * i + 0].textureCoordinates, glm::vec2(glyph.uvRect.x, glyph.uvRect.w));
        EXPECT_EQ(v[4 * i + 2].textureCoordinates, glm::vec2(glyph.uvRect.z, glyph.uvRect.y));
        EXPECT_EQ(v[4 * i + 3].color, color);
    }
    // H rests on the baseline; g hangs below it.
    EXPECT_EQ(v[0].position.y, 0.0f);
    // At 30 pixels the g's descender reaches more than 3 units below the baseline.
    EXPECT_LT(v[4].position.y, -3.0f);
    text.Shutdown();
}

TEST_F(Text2DLayoutTest, MissingFontIsNamedAndTheTextKeepsItsFont) {
    Text2D text(Context());
    text.SetFont("Sans", kPixelSize);
    text.SetText("Hi");
    const glm::vec2 before = text.Measure();
    const fs::path folder = fs::canonical(mDir.Path()) / "Content" / "Fonts";
    // The error names both the .ttf and the .otf path under the canonical font folder.
    EXPECT_EQ(RuntimeErrorMessage([&] { text.SetFont("Absent", kPixelSize); }),
              "font \"Absent\" not found: looked for " + (folder / "Absent.ttf").string() +
                  " and " + (folder / "Absent.otf").string());
    // A failed SetFont leaves the previous font in place, so the measure is unchanged.
    EXPECT_EQ(text.Measure(), before);
    // The failed lookup also leaves no extra atlas in the cache.
    EXPECT_EQ(mFonts.GetAtlasCount(), 1u);
}

TEST_F(Text2DLayoutTest, ChangingTheTextCreatesNoGpuObject) {
    test::ScreenSettingsApp app{800, 600};
    Camera2D camera(app);
    camera.Initialize();
    Text2D text(Context());
    text.SetFont("Sans", kPixelSize);
    text.SetText("first");
    text.Initialize();
    // The font's material is built once, on first use, sampling the atlas.
    const Material* material =
        mMaterials.GetMaterial("Text2D:" + FontCache::AtlasTextureName("Sans", kPixelSize));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->GetTextures(),
              std::vector<std::string>{FontCache::AtlasTextureName("Sans", kPixelSize)});
    EXPECT_EQ(material->GetMaterialSettings().shaderName, "Text2D");
    // These counters and logs are snapshots taken after Initialize, for comparison after 200
    // frames.
    const int texturesBefore = mRenderer.textureLog.handlesProvided;
    const size_t materialEventsBefore = mRenderer.materialEvents.size();
    // Building or freeing per-drawable GPU objects shows as "initialize" or "shutdown" calls;
    // streaming vertices as "map" calls.
    auto lifecycleCalls = [&] {
        std::vector<std::string> calls;
        for (const std::string& call : mRenderer.drawableLog.calls) {
            // rfind with position 0 tests only for a "map " prefix, keeping every call that does
            // not stream vertices.
            if (call.rfind("map ", 0) != 0) {
                calls.push_back(call);
            }
        }
        return calls;
    };
    const std::vector<std::string> drawableCallsBefore = lifecycleCalls();
    const size_t submissionsBefore = mRenderer.drawableLog.submissions.size();

    // Odd frames add a second line, so the vertex count changes every frame while the colour
    // changes as well.
    for (int frame = 0; frame < 200; ++frame) {
        text.SetText("Frame " + std::to_string(frame) + (frame % 2 ? "\nline two" : ""));
        text.SetColor({1.0f, 0.0f, frame / 200.0f, 1.0f});
        text.Update(0.016f);
        text.Draw(camera);
    }
    // No new texture handles, material events or lifecycle calls over 200 frames of changing text.
    EXPECT_EQ(mRenderer.textureLog.handlesProvided, texturesBefore);
    EXPECT_EQ(mRenderer.materialEvents.size(), materialEventsBefore);
    EXPECT_EQ(lifecycleCalls(), drawableCallsBefore);
    // Each Draw still submits exactly once.
    EXPECT_EQ(mRenderer.drawableLog.submissions.size(), submissionsBefore + 200);

    // A second text of the same font and size shares the atlas and the material.
    Text2D other(Context());
    other.SetFont("Sans", kPixelSize);
    // Initialising a second text with the same font and size must not add a texture or a material.
    other.Initialize();
    EXPECT_EQ(mRenderer.textureLog.handlesProvided, texturesBefore);
    EXPECT_EQ(mRenderer.materialEvents.size(), materialEventsBefore);
    other.Shutdown();
    text.Shutdown();
}

} // namespace
} // namespace lorvane
