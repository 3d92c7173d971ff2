#pragma once

// The FreeType code shared by TextRenderer and the run-time font atlases: opening a face from a
// file or from memory, rendering one glyph in 8-bit grey and reading its coverage rows.
// Library-private: not installed.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <string>

namespace lorvane {

class ImageData;

namespace detail {

// Which step of opening a face failed; callers word their own messages.
enum class FaceOpenFailure { None, Library, Face };

// A FreeType library with one face on it. Opening returns FreeType's status (0 on success)
// and leaves nothing open on failure.
class FreeTypeFace {
public:
    FreeTypeFace() = default;
    ~FreeTypeFace() { Close(); }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;

    FT_Error OpenFile(const std::string& path, FaceOpenFailure& failure);
    // The bytes are read in place, so they must outlive the face.
    FT_Error OpenMemory(const unsigned char* bytes, size_t size, FaceOpenFailure& failure);
    void Close();
    // Hands both handles to a caller that keeps them in fields of its own; this object is then
    // empty.
    void Release(FT_Library& library, FT_Face& face);

    FT_Face Face() const { return mFace; }

private:
    template <typename OpenFace> FT_Error Open(OpenFace openFace, FaceOpenFailure& failure);

    FT_Library mLibrary = nullptr;
    FT_Face mFace = nullptr;
};

void CloseFace(FT_Library& library, FT_Face& face);

// Which step of rendering a glyph failed; TooLarge when its outline is wider or taller than
// the caller allows (checked before any bitmap is made).
enum class GlyphFailure { None, Load, TooLarge, Render };

// Loads the glyph with default flags and renders the face's slot in 8-bit grey. A largestSide of
// 0 allows any size.
FT_Error RenderGlyph(FT_Face face, FT_UInt glyphIndex, GlyphFailure& failure,
                     unsigned int largestSide = 0);

// The rendered slot's coverage, top row first whatever the sign of the pitch.
struct Coverage {
    const unsigned char* topRow = nullptr;
    ptrdiff_t pitch = 0;
    unsigned int width = 0;
    unsigned int rows = 0;

    const unsigned char* Row(unsigned int y) const { return topRow + pitch * y; }
};
Coverage SlotCoverage(FT_Face face);

// Writes the coverage into the image with its top-left corner at (x, y) as white pixels whose
// alpha is the coverage, clipped to the image: whole rows straight into its storage.
void DrawCoverage(const Coverage& coverage, ImageData& image, unsigned int x, unsigned int y);
// The coverage as an image of its own size, white with the coverage as alpha.
ImageData CoverageImage(const Coverage& coverage);

} // namespace detail
} // namespace lorvane
