#pragma once

// What an image file's header claims, so image targets can leave out inputs that only cost time
// and memory. Header-only: each target is its own executable.

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace lorvane::fuzz {

// Valid images of any size up to the decoders' limit decode in full; the big ones only cost
// time and memory, so inputs claiming more pixels than this are left out.
constexpr uint64_t kMaxFuzzedPixels = uint64_t{1} << 20;

namespace detail {

struct JpegPeekError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

inline void JpegPeekExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegPeekError*>(cinfo->err)->jump, 1);
}

inline void JpegPeekSilence(j_common_ptr, int) {}

} // namespace detail

// The dimensions a file's header claims, or 0 when it has no readable header.
inline uint64_t ClaimedPixels(const uint8_t* data, size_t size) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, data, size) != 0) {
        const uint64_t pixels = uint64_t{png.width} * png.height;
        png_image_free(&png);
        return pixels;
    }
    jpeg_decompress_struct cinfo;
    detail::JpegPeekError error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = detail::JpegPeekExit;
    error.pub.emit_message = detail::JpegPeekSilence;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    const uint64_t pixels = uint64_t{cinfo.image_width} * cinfo.image_height;
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

} // namespace lorvane::fuzz
