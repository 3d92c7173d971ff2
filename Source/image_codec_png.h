#pragma once

// PNG reading and writing behind ImageData. The functions have internal linkage. ImageData
// decodes straight into its own storage; the channel-value readers serve callers that want the
// decoded samples as an array.

#include "image_data.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane {

// Finishes a simplified read begun on image into 8-bit RGBA, whatever the file's colour type,
// bit depth, palette or transparency: rows top first, unpadded, written where allocate(byteCount)
// says (it returns null to give up; what it allocated stays the caller's). Releases the control
// structure either way.
template <typename Allocate>
static bool FinishPngReadInto(png_image& image, Allocate allocate) {
    // The header's dimensions are the file's claim: refuse oversized ones before allocating.
    if (image.width > kMaxDecodedImageDimension || image.height > kMaxDecodedImageDimension) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    // PNG_IMAGE_SIZE computes in 32 bits and wraps for large images; this cannot.
    const size_t byteCount = static_cast<size_t>(image.width) * image.height * 4;
    png_byte* buffer = allocate(byteCount);
    if (buffer == nullptr) {
        png_image_free(&image);
        return false;
    }
    // Natural row stride, no background colour and no colour map.
    if (png_image_finish_read(&image, nullptr, buffer, 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// The same into a channel-value array.
static bool FinishPngRead(png_image& image, unsigned int& width, unsigned int& height,
                          std::vector<unsigned int>& rgbaImageDataVector) {
    std::unique_ptr<png_byte[]> buffer;
    const auto allocate = [&buffer](size_t byteCount) {
        buffer.reset(new (std::nothrow) png_byte[byteCount]);
        return buffer.get();
    };
    if (!FinishPngReadInto(image, allocate)) {
        return false;
    }
    width = image.width;
    height = image.height;
    rgbaImageDataVector.assign(buffer.get(), buffer.get() + size_t{width} * height * 4);
    return true;
}

[[maybe_unused]] static bool ReadPngFile(const char* filename, unsigned int& width, unsigned int& height,
                        std::vector<unsigned int>& rgbaImageDataVector) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, filename) == 0) {
        return false;
    }
    return FinishPngRead(image, width, height, rgbaImageDataVector);
}

[[maybe_unused]] static bool ReadPngFromMemory(const unsigned char* memory, size_t memorySize, unsigned int& width,
                              unsigned int& height,
                              std::vector<unsigned int>& rgbaImageDataVector) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, memory, memorySize) == 0) {
        return false;
    }
    return FinishPngRead(image, width, height, rgbaImageDataVector);
}

// The libpng part of the writer. libpng reports errors by longjmp to the setjmp below, so this
// frame and everything it calls hold no object with a destructor. Returns false after a libpng
// error (already reported on standard error by libpng's default handler); every libpng object
// is released either way, the file is left open.
static bool WritePngStream(FILE* file, png_uint_32 width, png_uint_32 height,
                           const png_byte* rgbaRows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A suggested palette only: its colours carry no meaning for an RGBA image.
    png_color palette[PNG_MAX_PALETTE_LENGTH] = {};

    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_PLTE(png, info, palette, PNG_MAX_PALETTE_LENGTH);
    png_color_8 significantBits{};
    significantBits.red = 8;
    significantBits.green = 8;
    significantBits.blue = 8;
    significantBits.alpha = 8;
    png_set_sBIT(png, info, &significantBits);
    png_write_info(png, info);

    const size_t rowBytes = static_cast<size_t>(width) * 4;
    for (png_uint_32 y = 0; y < height; ++y) {
        png_write_row(png, rgbaRows + y * rowBytes);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Writes width x height pixels given as RGBA rows, top first.
static void SaveTextureFilePng(unsigned int width, unsigned int height, const png_byte* rgba,
                               const char* filename) {
    FILE* file = std::fopen(filename, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "can't open %s\n", filename);
        throw std::runtime_error(std::string("can't open ") + filename +
                                 " for writing: check that its folder exists and is writable");
    }
    const bool written = WritePngStream(file, width, height, rgba);
    // Buffered data reaches the file only here, so a full disk can show up at close.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        throw std::runtime_error(std::string("failed to write PNG file ") + filename);
    }
}

} // namespace lorvane
