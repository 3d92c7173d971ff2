// ImageData's memory constructor on arbitrary bytes: the PNG and JPEG decoders behind it.

#include "claimed_pixels.h"
#include "image_data.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (lorvane::fuzz::ClaimedPixels(data, size) > lorvane::fuzz::kMaxFuzzedPixels) {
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
