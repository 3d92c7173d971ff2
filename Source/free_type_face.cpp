/*
 * Owns one FreeType library and one face on it, and provides the glyph steps the atlas uses.
 * RenderGlyph loads and rasterises one glyph into the face's slot. SlotCoverage views that slot's
 * bitmap top row first, and DrawCoverage writes such a view into an image as white pixels whose
 * alpha is the coverage. A Coverage from SlotCoverage points into the slot, so it is only valid
 * until the next glyph is loaded on that face.
 */
#include "free_type_face.h"

#include "image_data.h"
#include "image_pixel_access.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lorvane::detail {

template <typename OpenFace>
FT_Error FreeTypeFace::Open(OpenFace openFace, FaceOpenFailure& failure) {
    // Any face already open is released first, so opening again frees the old one.
    Close();
    FT_Error status = FT_Init_FreeType(&mLibrary);
    if (status != 0) {
        mLibrary = nullptr;
        failure = FaceOpenFailure::Library;
        return status;
    }
    status = openFace(mLibrary, &mFace);
    if (status != 0) {
        // The handle from the failed call is cleared before Close, so only the library is
        // released.
        mFace = nullptr;
        Close();
        failure = FaceOpenFailure::Face;
        return status;
    }
    failure = FaceOpenFailure::None;
    return 0;
}

FT_Error FreeTypeFace::OpenFile(const std::string& path, FaceOpenFailure& failure) {
    return Open(
        [&](FT_Library library, FT_Face* face) {
            return FT_New_Face(library, path.c_str(), 0, face);
        },
        failure);
}

FT_Error FreeTypeFace::OpenMemory(const unsigned char* bytes, size_t size,
                                  FaceOpenFailure& failure) {
    return Open(
        [&](FT_Library library, FT_Face* face) {
            return FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), 0, face);
        },
        failure);
}

void FreeTypeFace::Close() { CloseFace(mLibrary, mFace); }

// Afterwards the destructor's Close finds null handles and frees nothing; the caller must free
// them, for example with CloseFace.
void FreeTypeFace::Release(FT_Library& library, FT_Face& face) {
    library = mLibrary;
    face = mFace;
    mLibrary = nullptr;
    mFace = nullptr;
}

void CloseFace(FT_Library& library, FT_Face& face) {
    // The face is released before the library it came from, and both are nulled, so a second call
    // does nothing.
    if (face != nullptr) {
        FT_Done_Face(face);
        face = nullptr;
    }
    if (library != nullptr) {
        FT_Done_FreeType(library);
        library = nullptr;
    }
}

FT_Error RenderGlyph(FT_Face face, FT_UInt glyphIndex, GlyphFailure& failure,
                     unsigned int largestSide) {
    FT_Error status = FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT);
    if (status != 0) {
        failure = GlyphFailure::Load;
        return status;
    }
    // A damaged font can claim an outline of any size; its bitmap would be made in full.
    const FT_Glyph_Metrics& metrics = face->glyph->metrics;
    // Metrics are 26.6 fixed point, so a side of 112 pixels allows 7168.
    const FT_Pos limit = static_cast<FT_Pos>(largestSide) * 64;
    if (largestSide != 0 && (metrics.width < 0 || metrics.height < 0 || metrics.width > limit ||
                             metrics.height > limit)) {
        failure = GlyphFailure::TooLarge;
        // TooLarge reports status 0 because FreeType itself raised no error.
        return 0;
    }
    status = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    if (status != 0) {
        failure = GlyphFailure::Render;
        return status;
    }
    failure = GlyphFailure::None;
    return 0;
}

Coverage SlotCoverage(FT_Face face) {
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    Coverage coverage;
    // An empty bitmap, such as a space's, yields a zero-size coverage with no rows.
    if (bitmap.buffer == nullptr || bitmap.width == 0 || bitmap.rows == 0) {
        return coverage;
    }
    coverage.width = bitmap.width;
    coverage.rows = bitmap.rows;
    // With 10 rows and a pitch of -12, the top row starts 108 bytes in, and Row steps 12 bytes
    // back per row.
    coverage.pitch = bitmap.pitch;
    // A negative pitch stores the bottom row first.
    coverage.topRow = bitmap.pitch >= 0
                          ? bitmap.buffer
                          : bitmap.buffer + static_cast<ptrdiff_t>(bitmap.rows - 1) * -bitmap.pitch;
    return coverage;
}

void DrawCoverage(const Coverage& coverage, ImageData& image, unsigned int x, unsigned int y) {
    if (x >= image.GetWidth() || y >= image.GetHeight()) {
        return;
    }
    // Clips to the image: a 20-wide coverage at x 120 in a 128-wide image draws 8 columns.
    const unsigned int width = std::min(coverage.width, image.GetWidth() - x);
    const unsigned int rows = std::min(coverage.rows, image.GetHeight() - y);
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a pixel's alpha is its high byte");
    Color* pixels = ImagePixelAccess::Pixels(image);
    for (unsigned int row = 0; row < rows; ++row) {
        const unsigned char* values = coverage.Row(row);
        auto* out = reinterpret_cast<unsigned char*>(
            pixels + static_cast<size_t>(y + row) * image.GetWidth() + x);
        // One 32-bit word a pixel, so the loop runs on whole vectors.
        for (unsigned int column = 0; column < width; ++column) {
            // On a little-endian machine the word's bytes are FF FF FF followed by the coverage,
            // giving white with the coverage as alpha; a coverage of 128 gives 0x80FFFFFF.
            const uint32_t word = 0x00FFFFFFu | (static_cast<uint32_t>(values[column]) << 24);
            std::memcpy(out + 4 * static_cast<size_t>(column), &word, 4);
        }
    }
}

ImageData CoverageImage(const Coverage& coverage) {
    ImageData image;
    // DrawCoverage writes every pixel, because the image is exactly the coverage's size.
    ImagePixelAccess::AllocateUninitialised(image, coverage.width, coverage.rows);
    DrawCoverage(coverage, image, 0, 0);
    return image;
}

} // namespace lorvane::detail
