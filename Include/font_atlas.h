#pragma once

#include "image_data.h"

#include <glm/glm.hpp>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace lorvane {

namespace detail {
class FreeTypeFace;
}

// How one glyph sits on the pen and where its bitmap lies in the atlas, in pixels of the font
// (+Y up, as in 2D scenes).
struct GlyphMetrics {
    glm::vec2 size{0.0f};    // bitmap width and height
    glm::vec2 bearing{0.0f}; // from the pen on the baseline to the bitmap's left and top edges
    float advance = 0.0f;    // pen movement to the next glyph
    glm::vec4 uvRect{0.0f};  // u0, v0 (top-left corner), u1, v1 of the bitmap in the atlas
    unsigned int glyphIndex = 0; // the font's own glyph index
};

// The glyphs of printable ASCII and Latin-1 (U+0020-U+007E, U+00A0-U+00FF) and the font's
// missing-glyph box, rasterised once at one pixel size and packed into one image with a pixel
// of padding around each: white pixels whose alpha is the coverage.
class FontAtlas {
public:
    static constexpr unsigned int kLargestPixelSize = 256;

    // Reads the font from memory (the bytes are shared and kept while the atlas lives).
    // fontLabel names the font and where it came from in messages. Throws std::runtime_error
    // when FreeType cannot read the font, when the pixel size is 0 or above kLargestPixelSize,
    // and when the font has no glyph that renders.
    FontAtlas(std::shared_ptr<const std::vector<unsigned char>> fontBytes, unsigned int pixelSize,
              const std::string& fontLabel);
    ~FontAtlas();
    FontAtlas(const FontAtlas&) = delete;
    FontAtlas& operator=(const FontAtlas&) = delete;

    // The glyph of a code point; the missing-glyph box for one outside the atlas.
    const GlyphMetrics& GetGlyph(char32_t codePoint) const;
    const GlyphMetrics& GetMissingGlyph() const { return mMissingGlyph; }
    // Extra pen movement between two glyphs in whole pixels; 0 without kerning in the font.
    float GetKerning(const GlyphMetrics& left, const GlyphMetrics& right) const;
    // Distance between two baselines.
    float GetLineHeight() const { return mLineHeight; }
    unsigned int GetPixelSize() const { return mPixelSize; }

    const ImageData& GetImage() const { return mImage; }
    // Hands the image over (to the texture cache); the metrics stay.
    ImageData TakeImage() { return std::move(mImage); }

private:
    std::shared_ptr<const std::vector<unsigned char>> mFontBytes;
    // Kept open for kerning look-ups.
    std::unique_ptr<detail::FreeTypeFace> mFace;
    bool bHasKerning = false;
    unsigned int mPixelSize = 0;
    float mLineHeight = 0.0f;
    // Indexed by code point below 256; code points outside the two ranges hold the box.
    std::array<GlyphMetrics, 256> mGlyphs{};
    GlyphMetrics mMissingGlyph;
    ImageData mImage;
};

} // namespace lorvane
