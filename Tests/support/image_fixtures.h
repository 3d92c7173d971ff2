#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct jpeg_compress_struct;

namespace lorvane::test {

// A PNG to encode with libpng directly: rows holds the raw samples of every row, top first,
// packed as the colour type and bit depth want them (16-bit samples big-endian).
struct PngFixture {
    uint32_t width = 0;
    uint32_t height = 0;
    int colorType = 0; // PNG_COLOR_TYPE_...
    int bitDepth = 8;
    std::vector<unsigned char> rows;
    std::vector<unsigned char> paletteRGB;   // 3 bytes per entry
    std::vector<unsigned char> transparency; // tRNS alphas for palette entries
    // tRNS colour of a greyscale (1 value) or RGB (3 values) image, in the image's bit depth.
    std::vector<uint16_t> transparentColour{};
    bool interlaced = false; // Adam7
};
std::vector<unsigned char> EncodePng(const PngFixture& fixture);

// libpng's simplified API reading a PNG file image into 8-bit RGBA: width, height and the
// pixels rows top first; empty when libpng refuses the file.
struct DecodedPng {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> rgba;
};
DecodedPng DecodePngRGBA(const std::vector<unsigned char>& bytes);

// Baseline JPEG from interleaved samples with 1 (grey), 3 (RGB) or 4 (CMYK) components.
std::vector<unsigned char> EncodeJpeg(uint32_t width, uint32_t height, int components,
                                      const std::vector<unsigned char>& samples, int quality);
// The same, with `configure` changing the encoder's settings (its scan script, say) just before
// compression starts.
std::vector<unsigned char> EncodeJpeg(uint32_t width, uint32_t height, int components,
                                      const std::vector<unsigned char>& samples, int quality,
                                      const std::function<void(jpeg_compress_struct&)>& configure);

// libjpeg's own decode of a JPEG file image with its defaults: samples as libjpeg delivers them.
struct DecodedJpeg {
    uint32_t width = 0;
    uint32_t height = 0;
    int components = 0;
    std::vector<unsigned char> samples;
};
DecodedJpeg DecodeJpeg(const std::vector<unsigned char>& bytes);

// The chunk types of a PNG file image in file order; empty when the signature is missing.
struct PngChunk {
    std::string type;
    std::vector<unsigned char> data;
};
std::vector<PngChunk> ListPngChunks(const std::vector<unsigned char>& bytes);

// The message of the std::runtime_error that action throws, or "no exception".
std::string RuntimeErrorMessage(const std::function<void()>& action);

} // namespace lorvane::test
