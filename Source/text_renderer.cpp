#include "text_renderer.h"

#include "texture_atlas_maker.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstddef>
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
    status = FT_Init_FreeType(&library);
    if (status != 0) {
        library = nullptr;
        throw std::runtime_error("Failed to initialize FreeType library!");
    }
    status = FT_New_Face(library, pathToFont.c_str(), 0, &face);
    if (status != 0) {
        face = nullptr;
        FT_Done_FreeType(library);
        library = nullptr;
        throw std::runtime_error("Failed to create new face!");
    }
    // 26.6 fixed point: sizePoints points at 90 dpi is an em of sizePoints * 1.25 pixels.
    const FT_F26Dot6 charSize = static_cast<FT_F26Dot6>(sizePoints) * 64;
    status = FT_Set_Char_Size(face, charSize, charSize, kResolutionDpi, kResolutionDpi);
    if (status != 0) {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        face = nullptr;
        library = nullptr;
        throw std::runtime_error("Failed to set char size!");
    }
}

void CloseFont(FT_Library& library, FT_Face& face) {
    if (face != nullptr) {
        FT_Done_Face(face);
        face = nullptr;
    }
    if (library != nullptr) {
        FT_Done_FreeType(library);
        library = nullptr;
    }
}

// Renders one character in 8-bit grey into a white image with the coverage as alpha.
ImageData RasterizeGlyph(FT_Face face, char character, FT_Error& status) {
    // A char is widened as a signed 8-bit value to 16 bits and read as unsigned: 0..127 stay,
    // byte values 128..255 become 65408..65535.
    const auto code =
        static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(character)));
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, code);
    status = FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT);
    if (status != 0) {
        throw std::runtime_error("Failed to load glyph!");
    }
    status = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    if (status != 0) {
        throw std::runtime_error("Failed to render glyph!");
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    ImageData image(bitmap.width, bitmap.rows);
    if (bitmap.buffer == nullptr) {
        return image;
    }
    // Rows follow the bitmap's pitch; a negative pitch stores the bottom row first.
    const int pitch = bitmap.pitch;
    const unsigned char* topRow =
        pitch >= 0 ? bitmap.buffer
                   : bitmap.buffer + static_cast<ptrdiff_t>(bitmap.rows - 1) * -pitch;
    for (unsigned int y = 0; y < bitmap.rows; ++y) {
        const unsigned char* coverage = topRow + static_cast<ptrdiff_t>(y) * pitch;
        for (unsigned int x = 0; x < bitmap.width; ++x) {
            image.SetPixel(x, y, Color(255, 255, 255, coverage[x]));
        }
    }
    return image;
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
        // With 96 glyphs the atlas always has cells to place.
        TextureAtlasMaker atlasMaker(mGlyphBitmaps);
        atlasMaker.CreateTextureAtlas(mTexAtlasData, mGlyphTextureAtlas);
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
    CloseFont(mLibrary, mFace);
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
        CloseFont(library, face);
        return image;
    } catch (...) {
        CloseFont(library, face);
        throw;
    }
}

} // namespace lorvane
