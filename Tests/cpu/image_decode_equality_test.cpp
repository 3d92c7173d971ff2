/*
 * Writes PNG files of every colour type and many bit depths, plain and Adam7-interlaced, with and
 * without tRNS, and JPEGs built with a range of encoder settings. Each file is decoded by
 * ImageData both from memory and from a path in a temporary directory, and the result is compared
 * with the test helpers' bare decodes. MakePng builds the raw rows for a layout, test::EncodePng
 * writes them, and ExpectPngDecodesLikeLibpng compares sizes, exports and one pixel. JPEGs that
 * decode to other than three channels must be refused without printing anything, and a truncated
 * JPEG must give the same warning and samples as libjpeg.
 */
#include "image_data.h"

#include "image_fixtures.h"
#include "test_support.h"

#include <png.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

// Every decoded pixel equals the bare library's own output byte for byte: libpng's simplified
// API into RGBA for PNG, libjpeg's default decode into RGB for JPEG, over a broad table of files
// the tests write themselves.

namespace lorvane {
namespace {

using Bytes = std::vector<unsigned char>;
using test::RuntimeErrorMessage;
using test::TempDir;

// One layout of the table: the PNG colour type, the bit depth, the number of samples per pixel in
// the raw rows (1 for palette indices), and whether a palette and a tRNS chunk are written.
struct PngLayout {
    const char* name;
    int colorType;
    int bitDepth;
    int channels;
    bool palette;
    bool transparency; // tRNS: palette alphas or a transparent colour
};

const PngLayout kPngLayouts[] = {
    {"grey 1", PNG_COLOR_TYPE_GRAY, 1, 1, false, false},
    {"grey 2", PNG_COLOR_TYPE_GRAY, 2, 1, false, false},
    {"grey 4", PNG_COLOR_TYPE_GRAY, 4, 1, false, false},
    {"grey 8", PNG_COLOR_TYPE_GRAY, 8, 1, false, false},
    {"grey 16", PNG_COLOR_TYPE_GRAY, 16, 1, false, false},
    {"grey 2 tRNS", PNG_COLOR_TYPE_GRAY, 2, 1, false, true},
    {"grey 8 tRNS", PNG_COLOR_TYPE_GRAY, 8, 1, false, true},
    {"grey 16 tRNS", PNG_COLOR_TYPE_GRAY, 16, 1, false, true},
    {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 2, false, false},
    {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, 2, false, false},
    {"rgb 8", PNG_COLOR_TYPE_RGB, 8, 3, false, false},
    {"rgb 16", PNG_COLOR_TYPE_RGB, 16, 3, false, false},
    {"rgb 8 tRNS", PNG_COLOR_TYPE_RGB, 8, 3, false, true},
    {"rgb 16 tRNS", PNG_COLOR_TYPE_RGB, 16, 3, false, true},
    {"rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8, 4, false, false},
    {"rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16, 4, false, false},
    {"palette 1", PNG_COLOR_TYPE_PALETTE, 1, 1, true, false},
    {"palette 2", PNG_COLOR_TYPE_PALETTE, 2, 1, true, false},
    {"palette 4", PNG_COLOR_TYPE_PALETTE, 4, 1, true, false},
    {"palette 8", PNG_COLOR_TYPE_PALETTE, 8, 1, true, false},
    {"palette 4 tRNS", PNG_COLOR_TYPE_PALETTE, 4, 1, true, true},
    {"palette 8 tRNS", PNG_COLOR_TYPE_PALETTE, 8, 1, true, true},
};

// Seeded samples in the layout's packing; with a transparent colour, the first pixel of every
// row carries it so that the tRNS chunk has pixels to act on.
test::PngFixture MakePng(const PngLayout& layout, uint32_t width, uint32_t height, bool interlaced,
                         unsigned seed) {
    std::mt19937 random(seed);
    test::PngFixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.colorType = layout.colorType;
    fixture.bitDepth = layout.bitDepth;
    fixture.interlaced = interlaced;
    // Rows are rounded up to whole bytes: 37 grey pixels at 2 bits make 74 bits, and (74 + 7) / 8
    // = 10 bytes.
    const size_t rowBytes =
        (static_cast<size_t>(width) * layout.channels * layout.bitDepth + 7) / 8;
    fixture.rows.resize(rowBytes * height);
    for (unsigned char& byte : fixture.rows) {
        byte = static_cast<unsigned char>(random());
    }
    if (layout.palette) {
        // A full palette of 2^bitDepth entries makes every random index valid; depth 4 gives 16
        // entries, or 48 bytes.
        const size_t entries = size_t{1} << layout.bitDepth;
        for (size_t i = 0; i < entries * 3; ++i) {
            fixture.paletteRGB.push_back(static_cast<unsigned char>(random()));
        }
        if (layout.transparency) {
            // Fewer alphas than entries: the rest are opaque.
            for (size_t i = 0; i < entries / 2 + 1; ++i) {
                // For example, 16 entries get 16 / 2 + 1 = 9 alpha values.
                fixture.transparency.push_back(static_cast<unsigned char>(random()));
            }
        }
    } else if (layout.transparency) {
        // The largest sample value for the depth, e.g. 3 for 2 bits; the transparent value is
        // drawn from 0 to largest and used for every channel.
        const uint16_t largest = static_cast<uint16_t>((1u << layout.bitDepth) - 1);
        const uint16_t value = static_cast<uint16_t>(random() % (largest + 1u));
        fixture.transparentColour.assign(static_cast<size_t>(layout.channels), value);
        // Only 8- and 16-bit depths overwrite each row's first pixel; sub-byte grey rows keep
        // their random samples.
        if (layout.bitDepth >= 8) {
            const size_t sampleBytes = static_cast<size_t>(layout.bitDepth / 8);
            for (uint32_t y = 0; y < height; ++y) {
                unsigned char* pixel = fixture.rows.data() + y * rowBytes;
                for (int channel = 0; channel < layout.channels; ++channel) {
                    for (size_t b = 0; b < sampleBytes; ++b) {
                        // Big-endian samples.
                        pixel[channel * sampleBytes + b] = static_cast<unsigned char>(
                            value >> (8 * (sampleBytes - 1 - b)));
                    }
                }
            }
        }
    }
    return fixture;
}

// Decodes through both constructors and checks the exports against the bare decode.
void ExpectPngDecodesLikeLibpng(const Bytes& file, const std::string& path) {
    // The reference decode to RGBA by the test helper; an empty result would make the comparisons
    // meaningless.
    const test::DecodedPng bare = test::DecodePngRGBA(file);
    ASSERT_FALSE(bare.rgba.empty());
    const ImageData fromMemory(file);
    const ImageData fromFile(path);
    for (const ImageData* image : {&fromMemory, &fromFile}) {
        EXPECT_EQ(image->GetWidth(), bare.width);
        EXPECT_EQ(image->GetHeight(), bare.height);
        EXPECT_EQ(image->GetImageDataRGBA(), bare.rgba);
    }
    // The RGB export is the RGBA one less alpha, and pixel access reads the same storage.
    Bytes rgb;
    for (size_t i = 0; i < bare.rgba.size(); i += 4) {
        rgb.insert(rgb.end(), bare.rgba.begin() + i, bare.rgba.begin() + i + 3);
    }
    EXPECT_EQ(fromMemory.GetImageDataRGB(), rgb);
    // The last column of the middle row: 37 x 23 gives (36, 11), and 1 x 1 gives (0, 0).
    const uint32_t x = bare.width - 1;
    const uint32_t y = bare.height / 2;
    const unsigned char* expected = bare.rgba.data() + (size_t{y} * bare.width + x) * 4;
    EXPECT_EQ(fromFile.GetPixel(x, y), Color(expected[0], expected[1], expected[2], expected[3]));
}

TEST(ImageDecodeEqualityTest, EveryPngLayoutDecodesLikeLibpng) {
    TempDir dir;
    // The seed increases per file, so each layout, interlace mode and size gets different samples.
    unsigned seed = 1;
    for (const PngLayout& layout : kPngLayouts) {
        for (bool interlaced : {false, true}) {
            // Odd sizes leave Adam7 passes partly empty and sub-byte rows padded.
            for (const auto& size : {std::pair<uint32_t, uint32_t>{37, 23}, {1, 1}, {5, 130}}) {
                SCOPED_TRACE(std::string(layout.name) + (interlaced ? " interlaced " : " ") +
                             std::to_string(size.first) + "x" + std::to_string(size.second));
                const Bytes file = test::EncodePng(
                    MakePng(layout, size.first, size.second, interlaced, ++seed));
                // Each file overwrites the same name, so the path constructor always reads the
                // current one.
                const std::string path = dir.WriteFile("image.png", file).string();
                ExpectPngDecodesLikeLibpng(file, path);
            }
        }
    }
}

// Photo-like RGB: gradients, a wave and seeded noise.
Bytes Photo(uint32_t width, uint32_t height, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 8.0f);
    Bytes rgb;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // u and v run from 0 toward 1 across the image and drive the three channel gradients.
            const float u = static_cast<float>(x) / width;
            const float v = static_cast<float>(y) / height;
            const float wave = 50.0f * std::sin(u * 13.0f + v * 7.0f);
            for (float value : {220 * u + wave, 200 * v - wave, 120 + 80 * (u - v)}) {
                const float noisy = value + noise(random);
                // Clamped to 0..255 before narrowing, so noise never wraps around.
                rgb.push_back(static_cast<unsigned char>(noisy < 0 ? 0 : noisy > 255 ? 255 : noisy));
            }
        }
    }
    return rgb;
}

// Sets only the first component's sampling factors; the other components keep theirs, so (2, 1)
// gives 4:2:2 and (1, 2) gives 4:4:0.
void Sampling(jpeg_compress_struct& cinfo, int h, int v) {
    cinfo.comp_info[0].h_samp_factor = h;
    cinfo.comp_info[0].v_samp_factor = v;
}

struct JpegCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    int quality;
    // Applied to the compressor settings inside test::EncodeJpeg; cases written as {} pass no
    // configuration.
    std::function<void(jpeg_compress_struct&)> configure;
};

TEST(ImageDecodeEqualityTest, ColourJpegsDecodeLikeLibjpeg) {
    const JpegCase cases[] = {
        {"baseline 4:2:0", 37, 23, 90, {}},
        {"baseline 1x1", 1, 1, 90, {}},
        {"baseline 4:4:4 q100", 41, 17, 100, [](jpeg_compress_struct& c) { Sampling(c, 1, 1); }},
        {"baseline 4:2:2 q75", 50, 33, 75, [](jpeg_compress_struct& c) { Sampling(c, 2, 1); }},
        {"baseline 4:4:0", 29, 40, 85, [](jpeg_compress_struct& c) { Sampling(c, 1, 2); }},
        {"progressive", 301, 211, 90, [](jpeg_compress_struct& c) { jpeg_simple_progression(&c); }},
        {"progressive 4:4:4", 64, 64, 95,
         [](jpeg_compress_struct& c) {
             Sampling(c, 1, 1);
             jpeg_simple_progression(&c);
         }},
        {"optimised Huffman", 70, 45, 80,
         [](jpeg_compress_struct& c) { c.optimize_coding = TRUE; }},
        {"restart markers", 90, 61, 80, [](jpeg_compress_struct& c) { c.restart_in_rows = 1; }},
        {"arithmetic", 48, 48, 85, [](jpeg_compress_struct& c) { c.arith_code = TRUE; }},
        {"RGB colour space", 33, 19, 90,
         [](jpeg_compress_struct& c) { jpeg_set_colorspace(&c, JCS_RGB); }},
    };
    TempDir dir;
    unsigned seed = 7;
    for (const JpegCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = test::EncodeJpeg(c.width, c.height, 3, Photo(c.width, c.height, ++seed),
                                            c.quality, c.configure);
        const test::DecodedJpeg bare = test::DecodeJpeg(file);
        ASSERT_EQ(bare.components, 3);
        // The expected RGBA is libjpeg's RGB with 255 appended to each pixel.
        Bytes rgba;
        for (size_t i = 0; i < bare.samples.size(); i += 3) {
            rgba.insert(rgba.end(), bare.samples.begin() + i, bare.samples.begin() + i + 3);
            rgba.push_back(255);
        }
        const std::string path = dir.WriteFile("image.jpg", file).string();
        const ImageData fromMemory(file);
        const ImageData fromFile(path);
        for (const ImageData* image : {&fromMemory, &fromFile}) {
            EXPECT_EQ(image->GetWidth(), bare.width);
            EXPECT_EQ(image->GetHeight(), bare.height);
            EXPECT_EQ(image->GetImageDataRGB(), bare.samples);
            EXPECT_EQ(image->GetImageDataRGBA(), rgba);
        }
    }
}

// Files that decode to other than three channels keep their outcome: an empty image from a
// file, the size error from memory, nothing printed.
TEST(ImageDecodeEqualityTest, GreyscaleAndCmykJpegsAreRefusedAsBefore) {
    const uint32_t width = 21;
    const uint32_t height = 13;
    const Bytes photo = Photo(width, height, 3);
    Bytes grey;
    Bytes cmyk;
    for (size_t i = 0; i < photo.size(); i += 3) {
        // Grey takes the green channel, and CMYK adds a constant fourth sample of 40.
        grey.push_back(photo[i + 1]);
        cmyk.insert(cmyk.end(), {photo[i], photo[i + 1], photo[i + 2], 40});
    }
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"greyscale", test::EncodeJpeg(width, height, 1, grey, 90)},
        {"progressive greyscale", test::EncodeJpeg(width, height, 1, grey, 90,
                                                   [](jpeg_compress_struct& c) {
                                                       jpeg_simple_progression(&c);
                                                   })},
        {"CMYK", test::EncodeJpeg(width, height, 4, cmyk, 90)},
        {"YCCK", test::EncodeJpeg(width, height, 4, cmyk, 90,
                                  [](jpeg_compress_struct& c) {
                                      jpeg_set_colorspace(&c, JCS_YCCK);
                                  })},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The file must really decode to other than three components, or the case would test
        // nothing.
        ASSERT_NE(test::DecodeJpeg(c.file).components, 3);
        // Captures file descriptors 1 and 2 so that anything the decoder prints can be checked.
        test::CapturedOutput out(1);
        test::CapturedOutput err(2);
        // From memory, the refusal surfaces as the packed-array size error.
        EXPECT_EQ(RuntimeErrorMessage([&] { ImageData image(c.file); }),
                  "Array data size doesn't match image dimension.");
        // From a path, the same file gives an empty image instead of an exception.
        const ImageData fromFile(dir.WriteFile("image.jpg", c.file).string());
        EXPECT_EQ(fromFile.GetWidth(), 0u);
        EXPECT_EQ(fromFile.GetHeight(), 0u);
        EXPECT_TRUE(fromFile.GetImageDataRGBA().empty());
        EXPECT_EQ(out.Text(), "");
        EXPECT_EQ(err.Text(), "");
    }
}

// A truncated colour file: libjpeg warns and fills the rest, exactly as the bare decode does.
TEST(ImageDecodeEqualityTest, TruncatedJpegDecodesLikeLibjpeg) {
    const Bytes whole = test::EncodeJpeg(64, 48, 3, Photo(64, 48, 11), 90);
    // Keeps only the first half of the bytes.
    const Bytes file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    test::DecodedJpeg bare;
    {
        test::CapturedOutput err(2);
        bare = test::DecodeJpeg(file);
    }
    test::CapturedOutput err(2);
    const ImageData image(file);
    EXPECT_EQ(image.GetImageDataRGB(), bare.samples);
    // The warning must reach stderr during ImageData's own decode.
    EXPECT_NE(err.Text().find("Premature end of JPEG file"), std::string::npos);
}

} // namespace
} // namespace lorvane
