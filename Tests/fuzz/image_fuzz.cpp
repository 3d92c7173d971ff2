// ImageData's memory constructor on arbitrary bytes: the PNG and JPEG decoders behind it.

#include "image_data.h"

#include <png.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace {

// Valid images of any size up to the decoders' limit decode in full; the big ones only cost
// time and memory, so inputs claiming more pixels than this are left out.
constexpr uint64_t kMaxFuzzedPixels = uint64_t{1} << 20;

struct JpegPeekError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

void JpegPeekExit(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegPeekError*>(cinfo->err)->jump, 1);
}

void JpegPeekSilence(j_common_ptr, int) {}

// The dimensions a file's header claims, or 0 when it has no readable header.
uint64_t ClaimedPixels(const uint8_t* data, size_t size) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, data, size) != 0) {
        const uint64_t pixels = uint64_t{png.width} * png.height;
        png_image_free(&png);
        return pixels;
    }
    jpeg_decompress_struct cinfo;
    JpegPeekError error;
    cinfo.err = jpeg_std_error(&error.pub);
    error.pub.error_exit = JpegPeekExit;
    error.pub.emit_message = JpegPeekSilence;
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ClaimedPixels(data, size) > kMaxFuzzedPixels) {
        return 0;
    }
    try {
        const lorvane::ImageData image(std::vector<unsigned char>(data, data + size));
        // A decoded image is whole: its export has exactly its size.
        if (image.GetImageDataRGBA().size() != image.GetSizeInBytes()) {
            __builtin_trap();
        }
    } catch (const std::runtime_error&) {
        // Undecodable input is reported by exception.
    }
    return 0;
}
