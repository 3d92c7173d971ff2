#pragma once

// Library-internal access to an ImageData's storage, for code that writes whole rows of pixels
// (glyph coverage) rather than one SetPixel call per pixel. Not installed.

#include "image_data.h"

namespace lorvane::detail {

class ImagePixelAccess {
public:
    // Gives image new storage of width x height RGBA pixels, none of them set: the caller
    // writes every one before the image is read.
    static void AllocateUninitialised(ImageData& image, unsigned int width, unsigned int height) {
        image.CleanAllocatedMemory();
        image.AllocateUninitialised(width, height);
    }
    // Row-major RGBA storage, GetWidth() pixels a row; null for an empty image.
    static Color* Pixels(ImageData& image) { return image.RGBAPixels(); }
    // The same storage read in place, as RGBA bytes; null when it is not four bytes a pixel (a
    // decoded colour JPEG keeps three) or the image is empty.
    static const unsigned char* RGBABytes(const ImageData& image) {
        return image.mChannels == 4 ? image.mPixels : nullptr;
    }
};

} // namespace lorvane::detail
