/*
 * Checks FontAtlas glyph by glyph against FreeType's own rendering, along with its missing-glyph
 * box, kerning and refusal of bad bytes or sizes. It then checks FontCache, which finds a font by
 * name under Content/Fonts or in a packed archive, builds one atlas per font and pixel size, and
 * stores the atlas image in a TextureCache backed by a RecordingRenderer. The fixture builds these
 * pieces in declaration order, each over the one before it. The last test adds images to
 * TextureCache straight from memory.
 */
#include "font_atlas.h"
#include "font_cache.h"

#include "image_data.h"
#include "image_data_gpu.h"
#include "image_fixtures.h"
#include "recording_doubles.h"
#include "test_support.h"
#include "texture_cache.h"
#include "texture_fixtures.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <memory>
#include <string>
#include <vector>

// The archive index is loaded once per process; ctest runs every TEST in a process of its own.

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::CapturedOutput;
using test::PackedFile;
using test::ReadFileBytes;
using test::RecordingRenderer;
using test::RuntimeErrorMessage;
using test::ScopedCurrentPath;
using test::TempDir;

// From Debian's fonts-dejavu-core, which the set-up script installs.
const fs::path kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Its atlas pixels differ from kSystemFont's (asserted in the TrueType/OpenType test), so the
// pixels show which of the two files a lookup loaded.
const fs::path kOtherSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// Reads the whole file into shared bytes, which is how FontAtlas takes its input. An empty read
// becomes an error naming the path, so a font missing on the test machine does not show up as a
// FreeType failure.
std::shared_ptr<const std::vector<unsigned char>> FontBytes(const fs::path& path) {
    auto bytes = std::make_shared<std::vector<unsigned char>>(ReadFileBytes(path));
    if (bytes->empty()) {
        throw std::runtime_error("test font missing: " + path.string());
    }
    return bytes;
}

// FreeType's own rendering of one code point at a pixel size, for comparison.
struct BareGlyph {
    // Bitmap width in pixels; zero for blank glyphs such as the space, whose pixel checks are then
    // skipped.
    unsigned int width = 0;
    unsigned int rows = 0;
    // Offset from the pen to the bitmap's left edge, and from the baseline up to its top row.
    int left = 0;
    int top = 0;
    // Pixels: FreeType's advance is 26.6 fixed point, so 832 / 64 gives 13.0.
    float advance = 0.0f;
    // Row-major width × rows bytes, with any pitch padding dropped.
    std::vector<unsigned char> coverage;
};

// Uses a fresh FreeType library and face for each code point and frees both before returning, so
// every call is independent of the atlas's own FreeType state.
BareGlyph RenderBare(const fs::path& font, unsigned int pixelSize, FT_ULong codePoint) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    EXPECT_EQ(FT_Init_FreeType(&library), 0);
    EXPECT_EQ(FT_New_Face(library, font.c_str(), 0, &face), 0);
    EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, pixelSize), 0);
    EXPECT_EQ(FT_Load_Char(face, codePoint, FT_LOAD_RENDER), 0);
    BareGlyph glyph;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    glyph.width = bitmap.width;
    glyph.rows = bitmap.rows;
    glyph.left = face->glyph->bitmap_left;
    glyph.top = face->glyph->bitmap_top;
    glyph.advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
    for (unsigned int y = 0; y < bitmap.rows; ++y) {
        for (unsigned int x = 0; x < bitmap.width; ++x) {
            // Rows are pitch bytes apart, which can exceed width, so copying by pitch keeps only
            // the visible pixels.
            glyph.coverage.push_back(bitmap.buffer[y * bitmap.pitch + x]);
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return glyph;
}

TEST(FontAtlasTest, EveryGlyphIsFreeTypesBitmapWithAPaddingOfEmptyPixels) {
    // An odd size the atlas need not round to anything convenient.
    const unsigned int pixelSize = 23;
    FontAtlas atlas(FontBytes(kSystemFont), pixelSize, "DejaVuSans");
    const ImageData& image = atlas.GetImage();
    ASSERT_GT(image.GetWidth(), 0u);
    const float width = static_cast<float>(image.GetWidth());
    const float height = static_cast<float>(image.GetHeight());

    std::vector<char32_t> codePoints;
    for (char32_t c = 0x20; c <= 0x7E; ++c) {
        codePoints.push_back(c);
    }
    for (char32_t c = 0xA0; c <= 0xFF; ++c) {
        codePoints.push_back(c);
    }
    // 0x20–0x7E gives 95 code points and 0xA0–0xFF gives 96: printable ASCII plus the printable
    // Latin-1 half.
    EXPECT_EQ(codePoints.size(), 191u);
    for (const char32_t c : codePoints) {
        SCOPED_TRACE(static_cast<unsigned int>(c));
        const BareGlyph bare = RenderBare(kSystemFont, pixelSize, c);
        const GlyphMetrics& glyph = atlas.GetGlyph(c);
        ASSERT_EQ(glyph.size, glm::vec2(bare.width, bare.rows));
        EXPECT_EQ(glyph.bearing, glm::vec2(bare.left, bare.top));
        EXPECT_EQ(glyph.advance, bare.advance);
        if (bare.width == 0) {
            continue;
        }
        // uvRect holds normalized left, top, right and bottom; adding 0.5 rounds to the nearest
        // pixel, e.g. 0.25 × 512 + 0.5 = 128.5, which becomes 128.
        const auto x0 = static_cast<unsigned int>(glyph.uvRect.x * width + 0.5f);
        const auto y0 = static_cast<unsigned int>(glyph.uvRect.y * height + 0.5f);
        // Right and bottom must land exactly width and rows pixels further on, so the rect covers
        // the bitmap and nothing more.
        EXPECT_FLOAT_EQ(glyph.uvRect.z * width, static_cast<float>(x0 + bare.width));
        EXPECT_FLOAT_EQ(glyph.uvRect.w * height, static_cast<float>(y0 + bare.rows));
        // A glyph at column or row 0 would leave no room for the frame, and x0 - 1 would wrap the
        // unsigned value.
        ASSERT_GE(x0, 1u);
        ASSERT_GE(y0, 1u);
        // The glyph's pixels, then the one-pixel frame around them: nothing of a neighbour.
        for (unsigned int y = 0; y < bare.rows; ++y) {
            for (unsigned int x = 0; x < bare.width; ++x) {
                ASSERT_EQ(image.GetPixel(x0 + x, y0 + y),
                          Color(255, 255, 255, bare.coverage[y * bare.width + x]));
            }
        }
        // These ranges run from one before to one past the glyph, so the four corners of the frame
        // are checked as well.
        for (unsigned int x = x0 - 1; x <= x0 + bare.width; ++x) {
            ASSERT_EQ(image.GetPixel(x, y0 - 1).a, 0);
            ASSERT_EQ(image.GetPixel(x, y0 + bare.rows).a, 0);
        }
        for (unsigned int y = y0 - 1; y <= y0 + bare.rows; ++y) {
            ASSERT_EQ(image.GetPixel(x0 - 1, y).a, 0);
            ASSERT_EQ(image.GetPixel(x0 + bare.width, y).a, 0);
        }
    }
    // Pen and lines as FreeType lays them out: H rests on the baseline, g hangs below it.
    EXPECT_EQ(atlas.GetGlyph(U'H').bearing.y, atlas.GetGlyph(U'H').size.y);
    EXPECT_LT(atlas.GetGlyph(U'g').bearing.y, atlas.GetGlyph(U'g').size.y);
    EXPECT_GT(atlas.GetLineHeight(), static_cast<float>(pixelSize));
}

TEST(FontAtlasTest, CharactersOutsideTheAtlasShowTheMissingGlyphBox) {
    FontAtlas atlas(FontBytes(kSystemFont), 16, "DejaVuSans");
    const GlyphMetrics& box = atlas.GetMissingGlyph();
    // Index 0 is the font's .notdef glyph in TrueType and OpenType.
    EXPECT_EQ(box.glyphIndex, 0u);
    EXPECT_GT(box.size.x, 0.0f) << "DejaVu's .notdef is a visible box";
    // Control codes, C1 codes, and everything past Latin-1 (even glyphs the font has, like the
    // euro sign).
    for (const char32_t c : {U'\t', U'\x7F', U'\x80', U'\x9F', U'\x100', U'\x20AC', U'\x1F600'}) {
        SCOPED_TRACE(static_cast<unsigned int>(c));
        EXPECT_EQ(atlas.GetGlyph(c).glyphIndex, 0u);
        EXPECT_EQ(atlas.GetGlyph(c).uvRect, box.uvRect);
    }
    // é lies in the Latin-1 range, so it gets its own glyph, unlike the euro sign above.
    EXPECT_NE(atlas.GetGlyph(U'\xE9').glyphIndex, 0u);
}

TEST(FontAtlasTest, KerningComesFromTheFont) {
    FontAtlas atlas(FontBytes(kSystemFont), 40, "DejaVuSans");
    // DejaVu Sans kerns "AV" tighter and leaves "HH" alone.
    EXPECT_LT(atlas.GetKerning(atlas.GetGlyph(U'A'), atlas.GetGlyph(U'V')), 0.0f);
    EXPECT_EQ(atlas.GetKerning(atlas.GetGlyph(U'H'), atlas.GetGlyph(U'H')), 0.0f);
}

TEST(FontAtlasTest, BadInputIsRefusedWithAClearMessage) {
    const auto font = FontBytes(kSystemFont);
    auto truncated = std::make_shared<std::vector<unsigned char>>(font->begin(),
                                                                  font->begin() + 200);
    // Forty 'x' bytes: non-empty, so they reach FreeType rather than the empty-input check.
    auto text = std::make_shared<std::vector<unsigned char>>(40, 'x');
    // FreeType's error number follows the text; it depends on how the bytes fail.
    const std::string notAFont = "font Label is not a TrueType or OpenType font FreeType can read "
                                 "(error ";
    struct Case {
        const char* name;
        std::shared_ptr<const std::vector<unsigned char>> bytes;
        unsigned int pixelSize;
        std::string messageStart;
    };
    const Case cases[] = {
        {"not a font", text, 16, notAFont},
        {"truncated", truncated, 16, notAFont},
        {"empty", std::make_shared<std::vector<unsigned char>>(), 16, "font Label is empty"},
        {"pixel size 0", font, 0, "font Label: pixel size 0 is outside 1 to 256"},
        {"pixel size 257", font, 257, "font Label: pixel size 257 is outside 1 to 256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message =
            RuntimeErrorMessage([&] { FontAtlas atlas(c.bytes, c.pixelSize, "Label"); });
        // Only the fixed start and the closing parenthesis are compared, because the error number
        // between them varies.
        if (c.messageStart == notAFont) {
            EXPECT_EQ(message.substr(0, notAFont.size()), notAFont);
            EXPECT_EQ(message.back(), ')') << message;
        } else {
            EXPECT_EQ(message, c.messageStart);
        }
    }
}

// Members are built top to bottom: a temporary folder, the working directory switched into it so
// Content/ resolves there, then the renderer, the texture cache over it and the font cache over
// that.
class FontCacheTest : public ::testing::Test {
protected:
    // The tests below expect cached textures to reach the GPU and count the handles the renderer
    // hands out.
    FontCacheTest() { mRenderer.provideTextureResources = true; }
    ~FontCacheTest() override {
        // Fonts are released before the textures their atlases live in.
        mFonts.ReleaseAll();
        mTextures.ReleaseAll();
    }

    TempDir mDir;
    ScopedCurrentPath mCwd{mDir.Path()};
    RecordingRenderer mRenderer;
    TextureCache mTextures{&mRenderer};
    FontCache mFonts{&mTextures};
};

TEST_F(FontCacheTest, AtlasesAreSharedByFontAndSizeAndLiveInTheTextureCache) {
    fs::create_directories(mDir.Path() / "Content" / "Fonts");
    fs::copy_file(kSystemFont, mDir.Path() / "Content" / "Fonts" / "Sans.ttf");

    const auto first = mFonts.GetFontAtlas("Sans", 20);
    const auto again = mFonts.GetFontAtlas("Sans", 20);
    const auto larger = mFonts.GetFontAtlas("Sans", 30);
    // Same name and size give the same atlas object; a new size builds a second one.
    EXPECT_EQ(first, again);
    EXPECT_NE(first, larger);
    EXPECT_EQ(mFonts.GetAtlasCount(), 2u);

    const auto texture = mTextures.GetTextureResources(FontCache::AtlasTextureName("Sans", 20));
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsOnGPU());
    const ImageData& image = texture->GetCpuImageData();
    const auto other = mTextures.GetTextureResources(FontCache::AtlasTextureName("Sans", 30));
    ASSERT_NE(other, nullptr);
    // The cache holds exactly the two atlases, so its RAM and GPU totals are their sums.
    EXPECT_EQ(mTextures.GetSizeInRAM(),
              image.GetSizeInBytes() + other->GetCpuImageData().GetSizeInBytes());
    EXPECT_EQ(mTextures.GetSizeInGPU(), texture->GetSizeInGPU() + other->GetSizeInGPU());
    EXPECT_EQ(mRenderer.textureLog.handlesProvided, 2);

    // The same pixels as an atlas built straight from the file.
    const FontAtlas direct(FontBytes(kSystemFont), 20, "direct");
    EXPECT_EQ(image.GetImageDataRGBA(), direct.GetImage().GetImageDataRGBA());

    // Released with the caches; asked again, built again.
    mFonts.ReleaseAll();
    mTextures.ReleaseAll();
    EXPECT_EQ(mFonts.GetAtlasCount(), 0u);
    EXPECT_EQ(mTextures.GetSizeInRAM(), 0u);
    // Rebuilt at 20 pixels, the cache holds one image of the same byte size as before.
    mFonts.GetFontAtlas("Sans", 20);
    EXPECT_EQ(mTextures.GetSizeInRAM(), image.GetSizeInBytes());
}

// Body.otf holds the serif and Body.ttf the sans, so getting sans pixels shows .ttf is tried
// first; Only exists just as .otf, which must still be found.
TEST_F(FontCacheTest, TrueTypeComesBeforeOpenTypeOfTheSameName) {
    fs::create_directories(mDir.Path() / "Content" / "Fonts");
    fs::copy_file(kOtherSystemFont, mDir.Path() / "Content" / "Fonts" / "Body.otf");
    fs::copy_file(kSystemFont, mDir.Path() / "Content" / "Fonts" / "Body.ttf");
    fs::copy_file(kOtherSystemFont, mDir.Path() / "Content" / "Fonts" / "Only.otf");
    const FontAtlas sans(FontBytes(kSystemFont), 18, "sans");
    const FontAtlas serif(FontBytes(kOtherSystemFont), 18, "serif");
    ASSERT_NE(sans.GetImage().GetImageDataRGBA(), serif.GetImage().GetImageDataRGBA());

    auto pixels = [&](const std::string& name) {
        mFonts.GetFontAtlas(name, 18);
        return mTextures.GetTextureResources(FontCache::AtlasTextureName(name, 18))
            ->GetCpuImageData()
            .GetImageDataRGBA();
    };
    EXPECT_EQ(pixels("Body"), sans.GetImage().GetImageDataRGBA());
    EXPECT_EQ(pixels("Only"), serif.GetImage().GetImageDataRGBA());
}

TEST_F(FontCacheTest, MissingFontNamesTheFontAndWhereItWasLookedFor) {
    // canonical resolves the temporary folder as the message does, so the expected text matches
    // exactly.
    const fs::path folder = fs::canonical(mDir.Path()) / "Content" / "Fonts";
    // Captures file descriptor 2; a missing font must raise the error without printing anything to
    // stderr.
    CapturedOutput err(2);
    EXPECT_EQ(RuntimeErrorMessage([&] { mFonts.GetFontAtlas("Absent", 16); }),
              "font \"Absent\" not found: looked for " + (folder / "Absent.ttf").string() +
                  " and " + (folder / "Absent.otf").string());
    // A name cannot reach outside the font folder.
    fs::create_directories(mDir.Path() / "Content");
    fs::copy_file(kSystemFont, mDir.Path() / "Content" / "Outside.ttf");
    EXPECT_EQ(RuntimeErrorMessage([&] { mFonts.GetFontAtlas("../Outside", 16); }),
              "font \"../Outside\" not found: looked for " +
                  (folder / "../Outside.ttf").string() + " and " +
                  (folder / "../Outside.otf").string());
    EXPECT_EQ(mFonts.GetAtlasCount(), 0u);
    EXPECT_EQ(mTextures.GetSizeInRAM(), 0u);
    EXPECT_EQ(err.Text(), "");
}

TEST_F(FontCacheTest, CorruptFontIsRefusedNamingTheFileAndNothingIsKept) {
    // The path is built before the file exists, because canonical needs only the temporary folder
    // to exist.
    const fs::path path =
        fs::canonical(mDir.Path()) / "Content" / "Fonts" / "Broken.ttf";
    const std::vector<unsigned char> font = ReadFileBytes(kSystemFont);
    // The first 100 bytes of a real font make a file FreeType cannot read.
    mDir.WriteFile("Content/Fonts/Broken.ttf",
                   std::vector<unsigned char>(font.begin(), font.begin() + 100));
    const std::string message = RuntimeErrorMessage([&] { mFonts.GetFontAtlas("Broken", 16); });
    // rfind from position 0 returns 0 only when the message starts with this text; the FreeType
    // error number follows it.
    EXPECT_EQ(message.rfind("font \"Broken\" (" + path.string() +
                                ") is not a TrueType or OpenType font FreeType can read",
                            0),
              0u)
        << message;
    // A failed load leaves no atlas, no texture bytes and no GPU handle behind.
    EXPECT_EQ(mFonts.GetAtlasCount(), 0u);
    EXPECT_EQ(mTextures.GetSizeInRAM(), 0u);
    EXPECT_EQ(mRenderer.textureLog.handlesProvided, 0);
}

TEST_F(FontCacheTest, ArchiveGivesTheSameAtlasAsTheFolder) {
    const std::vector<unsigned char> font = ReadFileBytes(kSystemFont);
    // The archive also holds an unrelated texture, so the font must be picked out by its path
    // inside the archive.
    test::WritePackage(mDir.Path() / "Content",
                       {{"Fonts/Packed.ttf", font}, {"Textures/unrelated.png", {1, 2, 3}}});
    const FontAtlas fromFile(FontBytes(kSystemFont), 24, "file");
    mFonts.GetFontAtlas("Packed", 24);
    EXPECT_EQ(mTextures.GetTextureResources(FontCache::AtlasTextureName("Packed", 24))
                  ->GetCpuImageData()
                  .GetImageDataRGBA(),
              fromFile.GetImage().GetImageDataRGBA());

    // With an archive the loose folder is not consulted, as for every other kind of content.
    mDir.WriteFile("Content/Fonts/Loose.ttf", font);
    const fs::path index = fs::canonical(mDir.Path()) / "Content" / "Pack.json";
    // Inside the archive the paths stay relative, and the message names the archive's index file
    // instead of a folder.
    EXPECT_EQ(RuntimeErrorMessage([&] { mFonts.GetFontAtlas("Loose", 24); }),
              "font \"Loose\" not found: looked for Fonts/Loose.ttf and Fonts/Loose.otf in the "
              "archive " + index.string());
}

TEST(TextureCacheFromMemoryTest, AddedTexturesAreCountedReplacedAndKeptThroughRebuilds) {
    RecordingRenderer renderer;
    renderer.provideTextureResources = true;
    TextureCache cache(&renderer);
    ImageData small(4, 2);
    ImageData large(8, 8);
    large.Fill(Color(10, 20, 30, 40));

    // 4 × 2 RGBA pixels at 4 bytes each make the 32 bytes counted below.
    cache.AddTexture("made", small);
    const auto first = cache.GetTextureResources("made");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->IsOnGPU());
    EXPECT_EQ(cache.GetSizeInRAM(), 4 * 2 * 4u);
    EXPECT_EQ(cache.GetSizeInGPU(), first->GetSizeInGPU());

    // Replacing takes the old texture off the GPU and out of both totals.
    cache.AddTexture("made", large);
    const auto second = cache.GetTextureResources("made");
    ASSERT_NE(second, first);
    EXPECT_FALSE(first->IsOnGPU());
    EXPECT_EQ(second->GetCpuImageData().GetPixel(7, 7), Color(10, 20, 30, 40));
    // 8 × 8 × 4 = 256 bytes: only the replacement is counted.
    EXPECT_EQ(cache.GetSizeInRAM(), 8 * 8 * 4u);
    EXPECT_EQ(cache.GetSizeInGPU(), second->GetSizeInGPU());

    // A window rebuild leaves it on the GPU, counted once, like the textures from files.
    renderer.RebuildResources();
    EXPECT_TRUE(second->IsOnGPU());
    EXPECT_EQ(cache.GetSizeInGPU(), second->GetSizeInGPU());

    // Adding under an empty name leaves the RAM total unchanged at 256 bytes.
    cache.AddTexture("", small);
    EXPECT_EQ(cache.GetSizeInRAM(), 8 * 8 * 4u);
    cache.ReleaseAll();
    EXPECT_EQ(cache.GetTextureResources("made"), nullptr);
    EXPECT_EQ(cache.GetSizeInRAM(), 0u);
}

} // namespace
} // namespace lorvane
