/*
 * Checks TextRenderer, which rasterises glyphs with FreeType into RGBA images. Construction
 * renders codes 32 to 127 into a glyph table, packs them into an atlas with a recorded cell
 * position for each, writes that atlas to GlyphTextureAtlas.png in the working directory, and
 * prints whether the font file was found. Tests capture descriptor 1 to check that printout and
 * run in a fresh temporary directory. InspectableTextRenderer makes the protected glyph map, atlas
 * image and cell positions visible. One test loads the same glyphs straight through FreeType to
 * compare alpha byte for byte.
 */
#include "text_renderer.h"

#include "image_fixtures.h"
#include "test_support.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lorvane {
namespace {

using test::CapturedOutput;
using test::RuntimeErrorMessage;
using test::ScopedCurrentPath;
using test::TempDir;

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// A relative name, so the atlas lands in each test's own working directory.
const char* const kAtlasFile = "GlyphTextureAtlas.png";

// The using-declarations make the protected members public, so tests can read them without adding
// friends.
class InspectableTextRenderer : public TextRenderer {
public:
    using TextRenderer::mGlyphBitmaps;
    using TextRenderer::mGlyphTextureAtlas;
    using TextRenderer::mTexAtlasData;
    using TextRenderer::TextRenderer;
};

// Each test builds its renderer in a fresh working directory, where the atlas file lands.
class TextRendererTest : public ::testing::Test {
protected:
    // Declared before mCwd, so the directory exists before the working directory moves into it,
    // and is removed only after mCwd has restored the old working directory.
    TempDir mDir;
    ScopedCurrentPath mCwd{mDir.Path()};
};

TEST_F(TextRendererTest, ConstructionRendersTheGlyphTableAndWritesTheAtlas) {
    CapturedOutput out(1);
    InspectableTextRenderer renderer(kFont, 12);
    EXPECT_EQ(out.Text(), "Font file found.\n");

    // 127 - 32 + 1 = 96 codes, both ends included, each with one cell position.
    ASSERT_EQ(renderer.mGlyphBitmaps.size(), 96u);
    EXPECT_EQ(renderer.mGlyphBitmaps.begin()->first, 32);
    EXPECT_EQ(renderer.mGlyphBitmaps.rbegin()->first, 127);
    EXPECT_EQ(renderer.mTexAtlasData.size(), 96u);
    // The stored bitmap must equal a fresh render of the same character.
    EXPECT_EQ(renderer.mGlyphBitmaps.at('A').GetImageDataRGBA(),
              renderer.CreateGlyphBitmap('A').GetImageDataRGBA());

    // Every glyph sits at its recorded cell position in the atlas.
    const ImageData& atlas = renderer.mGlyphTextureAtlas;
    for (const auto& entry : renderer.mGlyphBitmaps) {
        // The recorded pair is the x and y of the glyph's top-left corner inside the atlas.
        const auto position = renderer.mTexAtlasData.at(entry.first);
        const ImageData& glyph = entry.second;
        for (unsigned int y = 0; y < glyph.GetHeight(); ++y) {
            for (unsigned int x = 0; x < glyph.GetWidth(); ++x) {
                ASSERT_EQ(atlas.GetPixel(position.first + x, position.second + y),
                          glyph.GetPixel(x, y))
                    << "glyph " << int(entry.first);
            }
        }
    }

    ASSERT_TRUE(boost::filesystem::is_regular_file(mDir.Path() / kAtlasFile));
    // Reading the PNG back shows that the file on disk holds the same pixels as the atlas in
    // memory.
    const ImageData written((mDir.Path() / kAtlasFile).string());
    EXPECT_EQ(written.GetWidth(), atlas.GetWidth());
    EXPECT_EQ(written.GetHeight(), atlas.GetHeight());
    EXPECT_EQ(written.GetImageDataRGBA(), atlas.GetImageDataRGBA());
}

TEST_F(TextRendererTest, MissingFontIsReportedThenRejected) {
    // A path inside the fresh directory, so no such file can exist.
    const std::string missing = (mDir.Path() / "no-such-font.ttf").string();
    CapturedOutput out(1);
    EXPECT_EQ(RuntimeErrorMessage([&] { TextRenderer renderer(missing, 12); }),
              "Failed to create new face!");
    EXPECT_EQ(RuntimeErrorMessage([&] { TextRenderer::CreateGlyphBitmap(missing, 'A'); }),
              "Failed to create new face!");
    EXPECT_EQ(out.Text(), "Font file not found.\nFont file not found.\n");
    // A failed construction must leave no atlas file behind.
    EXPECT_FALSE(boost::filesystem::exists(mDir.Path() / kAtlasFile));
}

TEST_F(TextRendererTest, FileThatIsNoFontIsFoundThenRejected) {
    // The file exists, so "found" is printed, but FreeType cannot open it as a face.
    const std::string notAFont = mDir.WriteFile("font.ttf", std::string("no font here")).string();
    CapturedOutput out(1);
    EXPECT_EQ(RuntimeErrorMessage([&] { TextRenderer renderer(notAFont, 12); }),
              "Failed to create new face!");
    EXPECT_EQ(out.Text(), "Font file found.\n");
}

TEST_F(TextRendererTest, SpaceIsEmptyAndLettersAreWhiteWithCoverageAlpha) {
    CapturedOutput out(1);
    TextRenderer renderer(kFont, 12);
    // A space renders to a 0 x 0 image.
    const ImageData space = renderer.CreateGlyphBitmap(' ');
    EXPECT_EQ(space.GetWidth(), 0u);
    EXPECT_EQ(space.GetHeight(), 0u);

    const ImageData a = renderer.CreateGlyphBitmap('A');
    ASSERT_GT(a.GetWidth(), 0u);
    ASSERT_GT(a.GetHeight(), 0u);
    std::set<int> alphas;
    const std::vector<unsigned char> rgba = a.GetImageDataRGBA();
    // Walking four bytes at a time: colour is always white, and only alpha carries the glyph's
    // coverage.
    for (size_t i = 0; i < rgba.size(); i += 4) {
        ASSERT_EQ(rgba[i], 255);
        ASSERT_EQ(rgba[i + 1], 255);
        ASSERT_EQ(rgba[i + 2], 255);
        alphas.insert(rgba[i + 3]);
    }
    // Anti-aliased: empty corners, solid stems and edges in between.
    EXPECT_TRUE(alphas.count(0));
    EXPECT_TRUE(alphas.count(255));
    // More than three distinct alphas shows graded edges, not just on and off.
    EXPECT_GT(alphas.size(), 3u);
}

// The glyph image is FreeType's grey bitmap read row by row along its pitch.
TEST_F(TextRendererTest, GlyphsMatchFreeTypesBitmap) {
    CapturedOutput out(1);
    TextRenderer renderer(kFont, 17);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, kFont, 0, &face), 0);
    // FreeType's char size is in 26.6 fixed point, so 17 * 64 is 17 points at 90 dpi both ways;
    // the comparison holds only if the renderer uses the same settings.
    ASSERT_EQ(FT_Set_Char_Size(face, 17 * 64, 17 * 64, 90, 90), 0);
    for (const char c : std::string("AgW@~")) {
        SCOPED_TRACE(std::string(1, c));
        ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER), 0);
        const FT_Bitmap& bitmap = face->glyph->bitmap;
        const ImageData glyph = renderer.CreateGlyphBitmap(c);
        ASSERT_EQ(glyph.GetWidth(), bitmap.width);
        ASSERT_EQ(glyph.GetHeight(), bitmap.rows);
        for (unsigned int y = 0; y < bitmap.rows; ++y) {
            for (unsigned int x = 0; x < bitmap.width; ++x) {
                // Rows are indexed by pitch, which can be larger than width when FreeType pads its
                // rows.
                ASSERT_EQ(glyph.GetPixel(x, y).a, bitmap.buffer[y * bitmap.pitch + x]);
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST_F(TextRendererTest, StringsAreBottomAlignedSideBySide) {
    CapturedOutput out(1);
    TextRenderer renderer(kFont, 12);
    const ImageData a = renderer.CreateGlyphBitmap('a');
    const ImageData b = renderer.CreateGlyphBitmap('b');
    ASSERT_LT(a.GetHeight(), b.GetHeight()); // the ascender makes b taller

    const ImageData ab = renderer.CreateStringBitmap("ab");
    EXPECT_EQ(ab.GetWidth(), a.GetWidth() + b.GetWidth());
    EXPECT_EQ(ab.GetHeight(), b.GetHeight());
    // a is aligned to the bottom, so the rows above it are padding; for a 7-row a in a 9-row
    // string, aTop is 2.
    const unsigned int aTop = ab.GetHeight() - a.GetHeight();
    for (unsigned int y = 0; y < ab.GetHeight(); ++y) {
        for (unsigned int x = 0; x < a.GetWidth(); ++x) {
            // Padding above a shorter glyph is opaque black (0,0,0,255), not transparent.
            const Color expected = y < aTop ? Color(0, 0, 0, 255) : a.GetPixel(x, y - aTop);
            ASSERT_EQ(ab.GetPixel(x, y), expected) << x << ", " << y;
        }
        for (unsigned int x = 0; x < b.GetWidth(); ++x) {
            // The tallest glyph fills its column from top to bottom with no padding.
            ASSERT_EQ(ab.GetPixel(a.GetWidth() + x, y), b.GetPixel(x, y)) << x << ", " << y;
        }
    }

    // A space has an empty bitmap and adds no width.
    EXPECT_EQ(renderer.CreateStringBitmap("a b").GetImageDataRGBA(), ab.GetImageDataRGBA());
    const ImageData empty = renderer.CreateStringBitmap("");
    EXPECT_EQ(empty.GetWidth(), 0u);
    EXPECT_EQ(empty.GetHeight(), 0u);
}

TEST_F(TextRendererTest, StandaloneGlyphIsTenPoints) {
    CapturedOutput out(1);
    TextRenderer renderer(kFont, 10);
    const ImageData member = renderer.CreateGlyphBitmap('A');
    // The static overload takes no size and must match a renderer built at 10 points; it prints
    // its own "found" line as well.
    const ImageData standalone = TextRenderer::CreateGlyphBitmap(kFont, 'A');
    EXPECT_EQ(out.Text(), "Font file found.\nFont file found.\n");
    EXPECT_EQ(standalone.GetWidth(), member.GetWidth());
    EXPECT_EQ(standalone.GetHeight(), member.GetHeight());
    EXPECT_EQ(standalone.GetImageDataRGBA(), member.GetImageDataRGBA());

    TextRenderer larger(kFont, 20);
    // A renderer at 20 points yields a taller glyph, so the size argument takes effect.
    EXPECT_GT(larger.CreateGlyphBitmap('A').GetHeight(), standalone.GetHeight());
}

} // namespace
} // namespace lorvane
