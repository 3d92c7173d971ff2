#include "text_renderer.h"

#include "atlas_grid.h"
#include "free_type_face.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace lorvane {

namespace {

constexpr unsigned int kResolutionDpi = 90;
constexpr char kFirstCharacter = 32;
constexpr char kLastCharacter = 127;
constexpr unsigned int kStandaloneSizePoints = 10;

void ReportFontFile(const std::string& pathToFont) {
    boost::system::error_code error;
    if (boost::filesystem::is_regular_file(pathToFont, error)) {
        std::cout << "Font file found." << std::endl;
    } else {
        std::cout << "Font file not found." << std::endl;
    }
}

// Opens face 0 of the font at sizePoints into library and face. On failure releases whatever it
// acquired, leaves both null and throws.
void OpenFont(const std::string& pathToFont, unsigned int sizePoints, FT_Library& library,
              FT_Face& face, FT_Error& status) {
    detail::FreeTypeFace opened;
    detail::FaceOpenFailure failure = detail::FaceOpenFailure::None;
    status = opened.OpenFile(pathToFont, failure);
    if (failure == detail::FaceOpenFailure::Library) {
        throw std::runtime_error("Failed to initialize FreeType library!");
    }
    if (failure == detail::FaceOpenFailure::Face) {
        throw std::runtime_error("Failed to create new face!");
    }
    // 26.6 fixed point: sizePoints points at 90 dpi is an em of sizePoints * 1.25 pixels.
    const FT_F26Dot6 charSize = static_cast<FT_F26Dot6>(sizePoints) * 64;
    status = FT_Set_Char_Size(opened.Face(), charSize, charSize, kResolutionDpi, kResolutionDpi);
    if (status != 0) {
        throw std::runtime_error("Failed to set char size!");
    }
    opened.Release(library, face);
}

// Renders one character in 8-bit grey into a white image with the coverage as alpha.
ImageData RasterizeGlyph(FT_Face face, char character, FT_Error& status) {
    // A char is widened as a signed 8-bit value to 16 bits and read as unsigned: 0..127 stay,
    // byte values 128..255 become 65408..65535.
    const auto code =
        static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(character)));
    detail::GlyphFailure failure = detail::GlyphFailure::None;
    status = detail::RenderGlyph(face, FT_Get_Char_Index(face, code), failure);
    if (failure == detail::GlyphFailure::Load) {
        throw std::runtime_error("Failed to load glyph!");
    }
    if (failure == detail::GlyphFailure::Render) {
        throw std::runtime_error("Failed to render glyph!");
    }
    return detail::CoverageImage(detail::SlotCoverage(face));
}

} // namespace

TextRenderer::TextRenderer(std::string pathToFont, unsigned int size) {
    ReportFontFile(pathToFont);
    try {
        OpenFont(pathToFont, size, mLibrary, mFace, mErrorResult);
        for (int code = kFirstCharacter; code <= kLastCharacter; ++code) {
            const char character = static_cast<char>(code);
            mGlyphBitmaps.emplace(character, CreateGlyphBitmap(character));
        }
        // With 96 glyphs the atlas always has cells to place. The glyph images are packed
        // where they are, as TextureAtlasMaker would pack a copy of them.
        detail::PackOnGrid(mGlyphBitmaps, mTexAtlasData, mGlyphTextureAtlas);
        mGlyphTextureAtlas.WritePngFile("GlyphTextureAtlas.png");
    } catch (...) {
        // The destructor does not run for a failed construction.
        Release();
        throw;
    }
}

TextRenderer::~TextRenderer() {
    Release();
}

void TextRenderer::Release() {
    detail::CloseFace(mLibrary, mFace);
}

ImageData TextRenderer::CreateGlyphBitmap(char character) {
    return RasterizeGlyph(mFace, character, mErrorResult);
}

ImageData TextRenderer::CreateStringBitmap(std::string text) {
    unsigned int width = 0;
    unsigned int height = 0;
    std::vector<std::pair<unsigned int, ImageData>> glyphs;
    glyphs.reserve(text.size());
    for (const char character : text) {
        glyphs.emplace_back(width, CreateGlyphBitmap(character));
        const ImageData& glyph = glyphs.back().second;
        width += glyph.GetWidth();
        height = std::max(height, glyph.GetHeight());
    }
    ImageData image(width, height);
    for (auto& glyph : glyphs) {
        // All glyph bitmaps share the bottom row.
        ImageData::DrawImageOnImageAtPos(glyph.first, height - glyph.second.GetHeight(), image,
                                         glyph.second);
    }
    return image;
}

ImageData TextRenderer::CreateGlyphBitmap(std::string pathToFont, char character) {
    ReportFontFile(pathToFont);
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Error status = 0;
    OpenFont(pathToFont, kStandaloneSizePoints, library, face, status);
    try {
        ImageData image = RasterizeGlyph(face, character, status);
        detail::CloseFace(library, face);
        return image;
    } catch (...) {
        detail::CloseFace(library, face);
        throw;
    }
}

} // namespace lorvane
