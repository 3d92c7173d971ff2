#pragma once

#include "image_data.h"

#include <map>
#include <string>
#include <utility>

// FreeType's own handle types, declared here so that users of this header need no FreeType
// include path.
typedef int FT_Error;
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace lorvane {

// Rasterises characters of a TrueType/OpenType font with FreeType into white RGBA images whose
// alpha is the glyph coverage. Construction renders the glyphs of the codes 32 to 127, packs
// them into an atlas and writes it as "GlyphTextureAtlas.png" in the working directory.
// Every FreeType failure throws std::runtime_error.
class TextRenderer {
public:
    // size is the character size in points (at 90 dpi).
    TextRenderer(std::string pathToFont, unsigned int size);
    ~TextRenderer();

    // The glyph image of one character, rendered afresh at the constructor's size. Characters
    // without outline pixels (the space) give a 0 x 0 image.
    ImageData CreateGlyphBitmap(char character);
    // The glyphs of text side by side on opaque black, bottom-aligned by bitmap size only (no
    // advances, bearings, kerning or baseline).
    ImageData CreateStringBitmap(std::string text);
    // One glyph from a font file at 10 points, with a FreeType instance of its own.
    static ImageData CreateGlyphBitmap(std::string pathToFont, char character);

protected:
    FT_Error mErrorResult = 0;
    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
    std::map<char, ImageData> mGlyphBitmaps;
    ImageData mGlyphTextureAtlas;
    std::map<char, std::pair<unsigned int, unsigned int>> mTexAtlasData;

private:
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    void Release();
};

} // namespace lorvane
