/*
 * Checks that image decoding refuses images whose width or height is past the dimension limit, and
 * still decodes images exactly at that limit and progressive JPEGs under a scan limit. Each
 * refused input goes through both ImageData constructors. From memory bytes it fails with a
 * runtime error message. From a file path it leaves a 0 x 0 image. In both cases standard error is
 * captured to check what the decoder printed. Small helpers build uniform grey PNG and JPEG files
 * of a given size and a checkerboard RGB image for the lossy checks.
 */
#include "image_data.h"

#include "decode_limit_fixtures.h"
#include "image_fixtures.h"
#include "test_support.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lorvane {
namespace {

using Bytes = std::vector<unsigned char>;
using test::CapturedOutput;
using test::LargestAllocationWatch;
using test::RuntimeErrorMessage;
using test::TempDir;

Bytes PngOfSize(uint32_t width, uint32_t height) {
    test::PngFixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.colorType = PNG_COLOR_TYPE_GRAY;
    // The width is widened to size_t before multiplying, so a large width times height cannot wrap
    // in 32-bit arithmetic; there is one byte per pixel because the image is grey.
    fixture.rows.assign(size_t{width} * height, 0x80);
    return test::EncodePng(fixture);
}

Bytes JpegOfSize(uint32_t width, uint32_t height) {
    return test::EncodeJpeg(width, height, 3, Bytes(size_t{width} * height * 3, 0x80), 90);
}

// Builds tightly packed RGB rows of 4 x 4 pixel squares alternating between 50 and 200: pixel (1,
// 1) gives (0 + 0) % 2 = 0, dark, while (5, 1) gives (1 + 0) % 2 = 1, light.
Bytes Checkerboard(uint32_t width, uint32_t height) {
    Bytes rgb;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char v = ((x / 4 + y / 4) % 2) ? 200 : 50;
            rgb.insert(rgb.end(), {v, v, v});
        }
    }
    return rgb;
}

struct OversizedCase {
    const char* name;
    Bytes bytes;
    const char* extension;
    const char* memoryError;
    // Printed on standard error by the JPEG decoder; empty for PNG, which prints nothing.
    const char* decoderMessage;
    uint32_t width;
    uint32_t height;
};

// A valid file of each kind just past the limit, one way and the other: the decoders refuse it
// through their usual failure route, and nothing of the image's size is ever allocated.
TEST(ImageDecodeLimitsTest, ImagesPastTheDimensionLimitFailBeforeAllocating) {
    const char* kTooBig = "Maximum supported image dimension is 16384 pixels";
    const OversizedCase cases[] = {
        {"png 20000 x 10", PngOfSize(20000, 10), "png", "PNG memory decode failed", "", 20000, 10},
        {"png 10 x 16385", PngOfSize(10, 16385), "png", "PNG memory decode failed", "", 10, 16385},
        {"jpeg 16385 x 8", JpegOfSize(16385, 8), "jpg", "JPEG memory decode failed", kTooBig, 16385,
         8},
        {"jpeg 8 x 16385", JpegOfSize(8, 16385), "jpg", "JPEG memory decode failed", kTooBig, 8,
         16385},
    };
    TempDir dir;
    for (const OversizedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every allocation must stay below one byte per pixel, for example 20000 * 10 = 200000
        // bytes, which a decoded buffer of the full image would reach.
        const size_t pixelCount = size_t{c.width} * c.height;
        {
            CapturedOutput err(2);
            LargestAllocationWatch watch;
            EXPECT_EQ(RuntimeErrorMessage([&] { ImageData image(c.bytes); }), c.memoryError);
            EXPECT_LT(watch.Largest(), pixelCount);
            // For PNG the expected message is empty, which find locates at position 0, so only the
            // JPEG cases constrain the captured output.
            EXPECT_NE(err.Text().find(c.decoderMessage), std::string::npos);
        }
        {
            const std::string path =
                dir.WriteFile(std::string("image.") + c.extension, c.bytes).string();
            CapturedOutput err(2);
            LargestAllocationWatch watch;
            // The path constructor reports failure without throwing, leaving the image empty.
            ImageData image(path);
            EXPECT_LT(watch.Largest(), pixelCount);
            EXPECT_EQ(image.GetWidth(), 0u);
            EXPECT_EQ(image.GetHeight(), 0u);
            EXPECT_NE(err.Text().find(c.decoderMessage), std::string::npos);
        }
    }
}

TEST(ImageDecodeLimitsTest, ImagesAtTheDimensionLimitDecode) {
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"png", PngOfSize(kMaxDecodedImageDimension, 2)},
        {"jpeg", JpegOfSize(2, kMaxDecodedImageDimension)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageData image(c.bytes);
        const bool wide = std::string(c.name) == "png";
        EXPECT_EQ(image.GetWidth(), wide ? kMaxDecodedImageDimension : 2u);
        EXPECT_EQ(image.GetHeight(), wide ? 2u : kMaxDecodedImageDimension);
        // Mid grey within JPEG's rounding.
        EXPECT_NEAR(image.GetPixel(1, 1).r, 0x80, 2);
    }
}

TEST(ImageDecodeLimitsTest, ProgressiveJpegWithTooManyScansFails) {
    const Bytes bytes = test::EncodeManyScanJpeg(16, 16, Checkerboard(16, 16), 2);
    // Checks the scan count for the same argument first, so the test stops here if the generated
    // file no longer has more than 500 scans.
    ASSERT_GT(test::ManyScanJpegScanCount(2), 500);

    CapturedOutput err(2);
    EXPECT_EQ(RuntimeErrorMessage([&] { ImageData image(bytes); }), "JPEG memory decode failed");
    EXPECT_EQ(err.Text(), "Scan number 501 exceeds maximum scans (500)\n");

    TempDir dir;
    const ImageData fromFile(dir.WriteFile("many_scans.jpg", bytes).string());
    EXPECT_EQ(fromFile.GetWidth(), 0u);
    EXPECT_EQ(fromFile.GetHeight(), 0u);
}

TEST(ImageDecodeLimitsTest, ProgressiveJpegWithinTheScanLimitDecodes) {
    const Bytes rgb = Checkerboard(16, 16);
    const Bytes bytes = test::EncodeManyScanJpeg(16, 16, rgb, 0);
    ASSERT_LT(test::ManyScanJpegScanCount(0), 500);
    ASSERT_GT(test::ManyScanJpegScanCount(0), 100);

    const ImageData image(bytes);
    ASSERT_EQ(image.GetWidth(), 16u);
    ASSERT_EQ(image.GetHeight(), 16u);
    // Sample the middle of a dark and a light square: lossy coding blurs only their edges.
    EXPECT_NEAR(image.GetPixel(1, 1).r, 50, 12);
    EXPECT_NEAR(image.GetPixel(5, 1).r, 200, 12);
}

} // namespace
} // namespace lorvane
