/*
 * Builds a texture atlas for one font at one pixel size. Each printable ASCII and Latin-1 code
 * point is rendered through FreeType once per distinct glyph index. The coverage bitmaps are then
 * shelf-packed into an image whose width is a power of two, and every code point gets metrics with
 * its texture rectangle. The font bytes and the FreeType face are kept for the atlas's lifetime,
 * because the face reads the bytes in place and GetKerning asks the face after construction. Code
 * points outside the atlas, and those whose glyph cannot be drawn, all share the metrics of glyph
 * index 0.
 */
#include "font_atlas.h"

#include "free_type_face.h"
#include "image_pixel_access.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace lorvane {

namespace {

constexpr char32_t kFirstAscii = 0x20;
constexpr char32_t kLastAscii = 0x7E;
constexpr char32_t kFirstLatin1 = 0xA0;
constexpr char32_t kLastLatin1 = 0xFF;
// Padding around every glyph, so linear filtering never reaches a neighbour.
constexpr unsigned int kPadding = 1;
// An atlas side and a glyph side past which a font is treated as damaged rather than
// allocated for.
constexpr unsigned long long kLargestAtlasArea = 4096ull * 4096ull;

// Printable ASCII from space to tilde and the upper Latin-1 half from 0xA0, which is 95 plus 96
// code points.
bool InAtlas(char32_t codePoint) {
    return (codePoint >= kFirstAscii && codePoint <= kLastAscii) ||
           (codePoint >= kFirstLatin1 && codePoint <= kLastLatin1);
}

// FreeType positions are 26.6 fixed point, so dividing by 64 gives pixels: 832 becomes 13, and 800
// (12.5) rounds to 13.
float WholePixels(FT_Pos value26Dot6) {
    return std::round(static_cast<float>(value26Dot6) / 64.0f);
}

// One rendered glyph before packing; its coverage lies in a shared byte store.
struct RenderedGlyph {
    GlyphMetrics metrics;
    // Start of this glyph's rows in the coverage store, which holds them top row first with a
    // pitch equal to the width.
    size_t coverageOffset = 0;
    unsigned int width = 0;
    unsigned int rows = 0;
    // Top-left corner of the glyph in the atlas, set during packing.
    unsigned int x = 0;
    unsigned int y = 0;
};

} // namespace

FontAtlas::FontAtlas(std::shared_ptr<const std::vector<unsigned char>> fontBytes,
                     unsigned int pixelSize, const std::string& fontLabel)
    : mFontBytes(std::move(fontBytes)), mFace(std::make_unique<detail::FreeTypeFace>()),
      mPixelSize(pixelSize) {
    if (pixelSize == 0 || pixelSize > kLargestPixelSize) {
        throw std::runtime_error("font " + fontLabel + ": pixel size " +
                                 std::to_string(pixelSize) + " is outside 1 to " +
                                 std::to_string(kLargestPixelSize));
    }
    if (!mFontBytes || mFontBytes->empty()) {
        throw std::runtime_error("font " + fontLabel + " is empty");
    }
    detail::FaceOpenFailure openFailure = detail::FaceOpenFailure::None;
    // The face reads mFontBytes in place, which is why the shared bytes are held in a field for
    // the atlas's lifetime.
    FT_Error status = mFace->OpenMemory(mFontBytes->data(), mFontBytes->size(), openFailure);
    if (openFailure == detail::FaceOpenFailure::Library) {
        throw std::runtime_error("FreeType could not start (error " + std::to_string(status) +
                                 ") while opening font " + fontLabel);
    }
    if (status != 0) {
        throw std::runtime_error("font " + fontLabel +
                                 " is not a TrueType or OpenType font FreeType can read (error " +
                                 std::to_string(status) + ")");
    }
    FT_Face face = mFace->Face();
    status = FT_Set_Pixel_Sizes(face, 0, pixelSize);
    if (status != 0) {
        throw std::runtime_error("font " + fontLabel + " cannot be set to " +
                                 std::to_string(pixelSize) + " px (FreeType error " +
                                 std::to_string(status) + ")");
    }
    bHasKerning = FT_HAS_KERNING(face);
    mLineHeight = WholePixels(face->size->metrics.height);
    // The negated test also replaces a NaN height, not only a zero or negative one.
    if (!(mLineHeight > 0.0f)) {
        mLineHeight = static_cast<float>(pixelSize);
    }

    // Each glyph index is rendered once, however many code points share it.
    const unsigned int largestGlyphSide = 4 * pixelSize + 16;
    std::vector<RenderedGlyph> rendered;
    // 95 ASCII plus 96 Latin-1 slots plus one for glyph index 0 gives 192, the most that can be
    // rendered.
    rendered.reserve(kLastAscii - kFirstAscii + kLastLatin1 - kFirstLatin1 + 3);
    std::vector<unsigned char> coverageStore;
    std::unordered_map<FT_UInt, size_t> renderedByIndex;
    // Returns the glyph's position in rendered, or -1 when FreeType cannot draw it or its bitmap
    // exceeds largestGlyphSide (4 × pixelSize + 16, so 112 at 24 px). Failures are not remembered,
    // so an index that fails is tried again each time it is asked for.
    auto render = [&](FT_UInt glyphIndex) -> long {
        const auto found = renderedByIndex.find(glyphIndex);
        if (found != renderedByIndex.end()) {
            return static_cast<long>(found->second);
        }
        detail::GlyphFailure glyphFailure = detail::GlyphFailure::None;
        detail::RenderGlyph(face, glyphIndex, glyphFailure, largestGlyphSide);
        const detail::Coverage coverage = glyphFailure == detail::GlyphFailure::None
                                              ? detail::SlotCoverage(face)
                                              : detail::Coverage{};
        if (glyphFailure != detail::GlyphFailure::None || coverage.width > largestGlyphSide ||
            coverage.rows > largestGlyphSide) {
            return -1;
        }
        RenderedGlyph glyph;
        glyph.metrics.glyphIndex = glyphIndex;
        glyph.metrics.size = {static_cast<float>(coverage.width),
                              static_cast<float>(coverage.rows)};
        glyph.metrics.bearing = {static_cast<float>(face->glyph->bitmap_left),
                                 static_cast<float>(face->glyph->bitmap_top)};
        glyph.metrics.advance = WholePixels(face->glyph->advance.x);
        glyph.width = coverage.width;
        glyph.rows = coverage.rows;
        glyph.coverageOffset = coverageStore.size();
        // Rows are copied out now because the next render reuses the face's slot bitmap; the copy
        // also drops any padding in the pitch.
        for (unsigned int row = 0; row < coverage.rows; ++row) {
            coverageStore.insert(coverageStore.end(), coverage.Row(row),
                                 coverage.Row(row) + coverage.width);
        }
        rendered.push_back(glyph);
        renderedByIndex.emplace(glyphIndex, rendered.size() - 1);
        return static_cast<long>(rendered.size() - 1);
    };

    // Unmapped code points get index 0 from FT_Get_Char_Index, so they hit this cached render
    // instead of being drawn again.
    const long missing = render(0);
    std::array<long, 256> slotOfCodePoint;
    // Every slot starts as glyph index 0's slot, which is -1 when even that glyph cannot be drawn.
    slotOfCodePoint.fill(missing);
    bool anyRendered = missing >= 0;
    for (char32_t codePoint = 0; codePoint < 256; ++codePoint) {
        if (!InAtlas(codePoint)) {
            continue;
        }
        const long slot = render(FT_Get_Char_Index(face, codePoint));
        if (slot >= 0) {
            slotOfCodePoint[codePoint] = slot;
            anyRendered = true;
        }
    }
    if (!anyRendered) {
        throw std::runtime_error("font " + fontLabel + " has no glyph FreeType can draw");
    }

    // Shelves of glyphs sorted by height, in an atlas about as wide as it is tall.
    std::vector<size_t> order;
    unsigned long long area = 0;
    unsigned int widest = 0;
    for (size_t i = 0; i < rendered.size(); ++i) {
        // Empty bitmaps such as the space take no atlas room; they keep their advance, but their
        // uvRect stays at its default.
        if (rendered[i].width > 0 && rendered[i].rows > 0) {
            order.push_back(i);
            // Counts one padding pixel to the right of and below each glyph: a 10 × 14 glyph adds
            // 11 × 15 = 165.
            area += static_cast<unsigned long long>(rendered[i].width + kPadding) *
                    (rendered[i].rows + kPadding);
            widest = std::max(widest, rendered[i].width);
        }
    }
    if (area > kLargestAtlasArea) {
        throw std::runtime_error("font " + fontLabel + " at " + std::to_string(pixelSize) +
                                 " px needs an atlas larger than 4096 x 4096");
    }
    // Tallest first keeps shelves evenly filled; equal heights keep render order, so the layout
    // does not depend on the sort's stability.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return rendered[a].rows != rendered[b].rows ? rendered[a].rows > rendered[b].rows
                                                     : a < b;
    });
    unsigned int atlasWidth = 16;
    const auto side = static_cast<unsigned int>(std::ceil(std::sqrt(static_cast<double>(area))));
    // Doubles from 16 until the width reaches the square root of the area and the widest glyph
    // plus padding on both sides, so any glyph fits on an empty shelf. An area of 10000 gives a
    // side of 100 and a width of 128.
    while (atlasWidth < side || atlasWidth < widest + 2 * kPadding) {
        atlasWidth *= 2;
    }
    unsigned int x = kPadding;
    unsigned int y = kPadding;
    unsigned int shelfHeight = 0;
    for (size_t i : order) {
        RenderedGlyph& glyph = rendered[i];
        // A glyph that would run past the right padding starts a new shelf, placed below the
        // tallest glyph of the current one.
        if (x + glyph.width + kPadding > atlasWidth) {
            x = kPadding;
            y += shelfHeight + kPadding;
            shelfHeight = 0;
        }
        glyph.x = x;
        glyph.y = y;
        x += glyph.width + kPadding;
        shelfHeight = std::max(shelfHeight, glyph.rows);
    }
    // The bottom of the last shelf plus padding, and at least 1 when no glyph was packed.
    const unsigned int atlasHeight = std::max(y + shelfHeight + kPadding, 1u);

    // Transparent white around and between the glyphs; the fill sets every pixel.
    detail::ImagePixelAccess::AllocateUninitialised(mImage, atlasWidth, atlasHeight);
    mImage.Fill(Color(255, 255, 255, 0));
    const float width = static_cast<float>(atlasWidth);
    const float height = static_cast<float>(atlasHeight);
    for (size_t i : order) {
        RenderedGlyph& glyph = rendered[i];
        detail::Coverage coverage;
        // Rebuilds a view of the stored rows; the pitch equals the width because the rows were
        // copied without padding.
        coverage.topRow = coverageStore.data() + glyph.coverageOffset;
        coverage.pitch = glyph.width;
        coverage.width = glyph.width;
        coverage.rows = glyph.rows;
        detail::DrawCoverage(coverage, mImage, glyph.x, glyph.y);
        // Texture coordinates as fractions of the atlas: a glyph at x 1 and 10 wide, in a 128-wide
        // atlas, spans 1/128 to 11/128.
        glyph.metrics.uvRect = {glyph.x / width, glyph.y / height, (glyph.x + glyph.width) / width,
                                (glyph.y + glyph.rows) / height};
    }

    if (missing >= 0) {
        mMissingGlyph = rendered[static_cast<size_t>(missing)].metrics;
    } else {
        // A font whose box cannot be drawn still keeps the pen moving.
        mMissingGlyph.advance = std::round(0.5f * static_cast<float>(pixelSize));
    }
    for (char32_t codePoint = 0; codePoint < 256; ++codePoint) {
        const long slot = slotOfCodePoint[codePoint];
        // Code points outside the atlas, or whose glyph failed, take a copy of mMissingGlyph.
        mGlyphs[codePoint] = InAtlas(codePoint) && slot >= 0
                                 ? rendered[static_cast<size_t>(slot)].metrics
                                 : mMissingGlyph;
    }
}

FontAtlas::~FontAtlas() = default;

const GlyphMetrics& FontAtlas::GetGlyph(char32_t codePoint) const {
    // Code points beyond the table also fall back to mMissingGlyph.
    return codePoint < mGlyphs.size() ? mGlyphs[codePoint] : mMissingGlyph;
}

float FontAtlas::GetKerning(const GlyphMetrics& left, const GlyphMetrics& right) const {
    if (!bHasKerning) {
        return 0.0f;
    }
    FT_Vector delta{};
    // Looks up the glyph indices stored in the metrics; a pair FreeType cannot look up gets no
    // adjustment.
    if (FT_Get_Kerning(mFace->Face(), left.glyphIndex, right.glyphIndex, FT_KERNING_DEFAULT,
                       &delta) != 0) {
        return 0.0f;
    }
    return WholePixels(delta.x);
}

} // namespace lorvane
