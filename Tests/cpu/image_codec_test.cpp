/*
 * Checks the PNG and JPEG codecs both below and through ImageData. The internal-linkage readers
 * are called directly, and the fixtures come from test::EncodePng, test::EncodeJpeg and
 * test::DecodeJpeg. Every PNG colour type must decode to 8-bit RGBA, and file and memory decoding
 * must agree. Broken input gives an empty image when read from a file but a std::runtime_error
 * when read from a buffer. The memory constructor chooses a decoder from the leading bytes, while
 * the path constructor chooses one from the extension alone. Writing must round-trip exactly,
 * produce a fixed chunk layout, and throw instead of ending the process when output fails.
 */
#include "image_data.h"

// The codec functions have internal linkage; including them here gives this file its own copy
// so the readers can be checked below the ImageData layer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include "image_codec_jpeg.h"
#include "image_codec_png.h"
#pragma GCC diagnostic pop

#include "image_fixtures.h"
#include "test_support.h"

#include <png.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace lorvane {
namespace {

using Bytes = std::vector<unsigned char>;
using test::CapturedOutput;
using test::ReadFileBytes;
using test::RuntimeErrorMessage;
using test::TempDir;

// The readers return one unsigned int per sample, so byte vectors are widened before comparing.
std::vector<unsigned int> Widen(const Bytes& bytes) {
    return std::vector<unsigned int>(bytes.begin(), bytes.end());
}

// A gentle colour ramp: JPEG at quality 100 keeps it within a few levels despite the
// chroma subsampling.
Bytes GradientRGB(uint32_t width, uint32_t height) {
    // Red is 40 + 4x, green 200 - 6y and blue 120. For the sizes used, up to 16 by 16, red stays
    // at or below 100 and green at or above 110, so nothing wraps.
    Bytes samples;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            samples.push_back(static_cast<unsigned char>(40 + 4 * x));
            samples.push_back(static_cast<unsigned char>(200 - 6 * y));
            samples.push_back(static_cast<unsigned char>(120));
        }
    }
    return samples;
}

// What the simplified PNG reader makes of linear 16-bit data in an 8-bit sRGB output.
unsigned char LinearToSRGB8(double linear) {
    // This is the sRGB encoding curve. For 0x8000 / 65535, just over 0.5, it gives about 0.735, or
    // roughly 187.5 of 255, which lround makes 188.
    const double encoded =
        linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
    return static_cast<unsigned char>(std::lround(encoded * 255.0));
}

// expectedRGBA is the decoded image as four bytes per pixel. tolerance is the largest per-byte
// difference allowed.
struct PngCase {
    const char* name;
    test::PngFixture fixture;
    Bytes expectedRGBA;
    int tolerance;
};

std::vector<PngCase> PngColourTypeCases() {
    std::vector<PngCase> cases;
    cases.push_back({"grey 8-bit",
                     {2, 1, PNG_COLOR_TYPE_GRAY, 8, {0, 200}, {}, {}},
                     {0, 0, 0, 255, 200, 200, 200, 255},
                     0});
    cases.push_back({"grey and alpha 8-bit",
                     {2, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {50, 0, 250, 128}, {}, {}},
                     {50, 50, 50, 0, 250, 250, 250, 128},
                     0});
    cases.push_back(
        {"palette with tRNS",
         {3, 1, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2}, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {0, 99}},
         {255, 0, 0, 0, 0, 255, 0, 99, 0, 0, 255, 255},
         0});
    cases.push_back({"palette 4-bit",
                     {2, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x10}, {10, 20, 30, 40, 50, 60}, {}},
                     {40, 50, 60, 255, 10, 20, 30, 255},
                     0});
    // 16-bit samples are linear to the simplified reader; the 8-bit output is sRGB-encoded with
    // libpng's table-based approximation, hence the tolerance.
    const unsigned char mid = LinearToSRGB8(0x8000 / 65535.0);
    cases.push_back({"grey 16-bit",
                     {3, 1, PNG_COLOR_TYPE_GRAY, 16, {0x00, 0x00, 0x80, 0x00, 0xFF, 0xFF}, {}, {}},
                     {0, 0, 0, 255, mid, mid, mid, 255, 255, 255, 255, 255},
                     2});
    cases.push_back({"RGB 8-bit",
                     {2, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3, 250, 251, 252}, {}, {}},
                     {1, 2, 3, 255, 250, 251, 252, 255},
                     0});
    cases.push_back({"RGBA 8-bit",
                     {1, 2, PNG_COLOR_TYPE_RGB_ALPHA, 8, {1, 2, 3, 4, 5, 6, 7, 8}, {}, {}},
                     {1, 2, 3, 4, 5, 6, 7, 8},
                     0});
    // The endpoints 0 and 65535 map exactly to 0 and 255, so no tolerance is needed.
    cases.push_back({"RGBA 16-bit, opaque and clear",
                     {2,
                      1,
                      PNG_COLOR_TYPE_RGB_ALPHA,
                      16,
                      {0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0},
                      {},
                      {}},
                     {255, 0, 0, 255, 0, 0, 0, 0},
                     0});
    return cases;
}

void ExpectBytesNear(const Bytes& actual, const Bytes& expected, int tolerance) {
    // ASSERT in a void helper ends only the helper. The calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_LE(std::abs(int(actual[i]) - int(expected[i])), tolerance) << "byte " << i;
    }
}

TEST(ImageCodecTest, PngColourTypesDecodeToRGBA8FromFileAndMemory) {
    TempDir dir;
    for (const PngCase& c : PngColourTypeCases()) {
        SCOPED_TRACE(c.name);
        const Bytes png = test::EncodePng(c.fixture);
        const ImageData fromMemory(png);
        EXPECT_EQ(fromMemory.GetWidth(), c.fixture.width);
        EXPECT_EQ(fromMemory.GetHeight(), c.fixture.height);
        ExpectBytesNear(fromMemory.GetImageDataRGBA(), c.expectedRGBA, c.tolerance);

        const std::string path = dir.WriteFile("fixture.png", png).string();
        const ImageData fromFile(path);
        // The file path and the memory path must give identical bytes, not merely near ones.
        EXPECT_EQ(fromFile.GetImageDataRGBA(), fromMemory.GetImageDataRGBA());
    }
}

TEST(ImageCodecTest, PngReaderRejectsDataThatIsNotAPng) {
    TempDir dir;
    const std::string path =
        dir.WriteFile("not.png", std::string("plain text, not a PNG")).string();
    unsigned int width = 0, height = 0;
    std::vector<unsigned int> pixels;
    // The second call names a file that does not exist and must also return false.
    EXPECT_FALSE(ReadPngFile(path.c_str(), width, height, pixels));
    EXPECT_FALSE(ReadPngFile((dir.Path() / "missing.png").c_str(), width, height, pixels));
}

TEST(ImageCodecTest, BrokenPngFilesGiveEmptyImagesAndBrokenBuffersThrow) {
    TempDir dir;
    // Fixed seeds keep the noise, and so the encoded size and the flipped byte, the same on every
    // run.
    std::mt19937 random(3);
    test::PngFixture fixture{16, 16, PNG_COLOR_TYPE_RGB, 8, Bytes(16 * 16 * 3), {}, {}};
    for (unsigned char& b : fixture.rows) {
        b = static_cast<unsigned char>(random());
    }
    const Bytes png = test::EncodePng(fixture);
    Bytes truncated(png.begin(), png.begin() + png.size() / 2);
    Bytes corrupt = png;
    // Inside the IDAT data: the chunk's CRC no longer matches.
    corrupt[png.size() / 2] ^= 0xFF;
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {{"truncated", truncated},
                          {"corrupt", corrupt},
                          {"signature only", Bytes(png.begin(), png.begin() + 8)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.WriteFile("broken.png", c.bytes).string();
        // Reading from a file turns a decode failure into a 0 x 0 image, while the byte
        // constructor below throws.
        const ImageData fromFile(path);
        EXPECT_EQ(fromFile.GetWidth(), 0u);
        EXPECT_EQ(fromFile.GetHeight(), 0u);
        EXPECT_EQ(fromFile.GetSizeInBytes(), 0u);
        EXPECT_EQ(RuntimeErrorMessage([&] { ImageData image(c.bytes); }),
                  "PNG memory decode failed");
    }
}

TEST(ImageCodecTest, MemoryConstructorRecognisesSignatures) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // Fewer than four bytes is rejected outright. Otherwise the leading bytes choose the decoder.
    // For JPEG, a start of image must be followed by a marker, or the buffer counts as
    // unsupported.
    const Case cases[] = {
        {"empty", {}, "Invalid image buffer"},
        {"three bytes", {0x89, 0x50, 0x4E}, "Invalid image buffer"},
        {"JPEG marker, no data", {0xFF, 0xD8, 0xFF, 0x00}, "JPEG memory decode failed"},
        {"PNG signature start, no data", {0x89, 0x50, 0x4E, 0x47}, "PNG memory decode failed"},
        {"GIF", {0x47, 0x49, 0x46, 0x38}, "Unsupported image format in memory buffer"},
        {"start of image without a marker",
         {0xFF, 0xD8, 0x00, 0xFF},
         "Unsupported image format in memory buffer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Standard error is captured so that decoder messages don't reach the test log.
        CapturedOutput err(2);
        EXPECT_EQ(RuntimeErrorMessage([&] { ImageData image(c.bytes); }), c.message);
    }
}

TEST(ImageCodecTest, PathConstructorChecksTheFileAndItsExtension) {
    TempDir dir;
    const Bytes png = test::EncodePng({1, 1, PNG_COLOR_TYPE_GRAY, 8, {7}, {}, {}});
    // A folder named like a PNG must be rejected as a bad path. A dot in the folder v1.5 must not
    // be taken for an extension.
    boost::filesystem::create_directories(dir.Path() / "folder.png");
    boost::filesystem::create_directories(dir.Path() / "v1.5");
    struct Case {
        const char* name;
        std::string file; // written with the PNG bytes unless empty
        std::string path;
        const char* message;
    };
    const std::string d = dir.Path().string() + "/";
    // Only lower-case png and jpg are accepted, so upper case and jpeg fail. The extension comes
    // from the file name, not the whole path, so v1.5/png has none.
    const Case cases[] = {
        {"missing file", "", d + "missing.png", "Path to texture file is incorrect."},
        {"a folder", "", d + "folder.png", "Path to texture file is incorrect."},
        {"upper-case PNG", "a.PNG", d + "a.PNG", "Unsupported texture file format!"},
        {"upper-case JPG", "a.JPG", d + "a.JPG", "Unsupported texture file format!"},
        {"jpeg spelled out", "a.jpeg", d + "a.jpeg", "Unsupported texture file format!"},
        {"no dot in the name", "png", d + "v1.5/png", "Unsupported texture file format!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.file.empty()) {
            dir.WriteFile(c.file == "png" ? "v1.5/png" : c.file, png);
        }
        EXPECT_EQ(RuntimeErrorMessage([&] { ImageData image(c.path); }), c.message);
    }
    // The same bytes under an accepted name in the dotted folder load fine.
    const std::string good = dir.WriteFile("v1.5/good.png", png).string();
    EXPECT_EQ(ImageData(good).GetPixel(0, 0), Color(7, 7, 7, 255));
}

TEST(ImageCodecTest, FileOfTheWrongKindGivesAnEmptyImage) {
    TempDir dir;
    const Bytes jpeg = test::EncodeJpeg(5, 3, 3, GradientRGB(5, 3), 90);
    const Bytes png = test::EncodePng({1, 1, PNG_COLOR_TYPE_GRAY, 8, {7}, {}, {}});
    // The decoder follows the extension, not the content, so a JPEG named .png gives an empty
    // image.
    const std::string jpegNamedPng = dir.WriteFile("photo.png", jpeg).string();
    const ImageData fromJpeg(jpegNamedPng);
    EXPECT_EQ(fromJpeg.GetWidth(), 0u);

    CapturedOutput err(2);
    const std::string pngNamedJpg = dir.WriteFile("picture.jpg", png).string();
    const ImageData fromPng(pngNamedJpg);
    EXPECT_EQ(fromPng.GetWidth(), 0u);
    EXPECT_EQ(fromPng.GetHeight(), 0u);
    // libjpeg reports the PNG bytes on standard error, and the image still comes back empty.
    EXPECT_NE(err.Text().find("Not a JPEG file"), std::string::npos);
}

TEST(ImageCodecTest, ColourJpegDecodesAlikeFromFileAndMemory) {
    TempDir dir;
    const Bytes jpeg = test::EncodeJpeg(5, 3, 3, GradientRGB(5, 3), 100);
    const test::DecodedJpeg reference = test::DecodeJpeg(jpeg);
    const std::string path = dir.WriteFile("colour.jpg", jpeg).string();

    unsigned int width = 0, height = 0;
    std::vector<unsigned int> fromFile, fromMemory;
    ASSERT_TRUE(ReadJpegFile(path.c_str(), width, height, fromFile));
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 3u);
    ASSERT_TRUE(ReadJpegFromMemory(jpeg.data(), jpeg.size(), width, height, fromMemory));
    // This is five by three pixels with three samples each. The readers match test::DecodeJpeg
    // exactly, and ImageData only appends alpha 255.
    EXPECT_EQ(fromFile.size(), 45u);
    EXPECT_EQ(fromFile, Widen(reference.samples));
    EXPECT_EQ(fromMemory, fromFile);

    const ImageData imageFromFile(path);
    const ImageData imageFromMemory(jpeg);
    Bytes expectedRGBA;
    for (size_t i = 0; i < reference.samples.size(); i += 3) {
        expectedRGBA.insert(expectedRGBA.end(), {reference.samples[i], reference.samples[i + 1],
                                                 reference.samples[i + 2], 255});
    }
    EXPECT_EQ(imageFromFile.GetImageDataRGBA(), expectedRGBA);
    EXPECT_EQ(imageFromMemory.GetImageDataRGBA(), expectedRGBA);
    // Against the original gradient, lossy compression is allowed up to 3 levels.
    ExpectBytesNear(imageFromFile.GetImageDataRGB(), GradientRGB(5, 3), 3);
}

TEST(ImageCodecTest, GreyscaleJpegHasOneValuePerPixel) {
    TempDir dir;
    const Bytes grey = {0, 50, 100, 150, 200, 250, 10, 20, 30, 40, 50, 60};
    const Bytes jpeg = test::EncodeJpeg(4, 3, 1, grey, 100);
    const std::string path = dir.WriteFile("grey.jpg", jpeg).string();

    unsigned int width = 0, height = 0;
    std::vector<unsigned int> fromFile, fromMemory;
    ASSERT_TRUE(ReadJpegFile(path.c_str(), width, height, fromFile));
    ASSERT_TRUE(ReadJpegFromMemory(jpeg.data(), jpeg.size(), width, height, fromMemory));
    // This is one sample per pixel, 4 x 3.
    EXPECT_EQ(fromFile.size(), 12u);
    EXPECT_EQ(fromFile, Widen(test::DecodeJpeg(jpeg).samples));
    EXPECT_EQ(fromMemory, fromFile);

    // Only three values per pixel are accepted by the image.
    const ImageData image(path);
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetHeight(), 0u);
    EXPECT_EQ(RuntimeErrorMessage([&] { ImageData fromBytes(jpeg); }),
              "Array data size doesn't match image dimension.");
}

// Unlike libjpeg's own messages, this one goes to standard output, which is descriptor 1.
TEST(ImageCodecTest, MissingJpegFileIsReportedOnStandardOutput) {
    TempDir dir;
    unsigned int width = 0, height = 0;
    std::vector<unsigned int> pixels;
    CapturedOutput out(1);
    EXPECT_FALSE(ReadJpegFile((dir.Path() / "missing.jpg").c_str(), width, height, pixels));
    EXPECT_EQ(out.Text(), "File can not be open.\n");
}

TEST(ImageCodecTest, BrokenJpegIsReportedByLibjpegAndRejected) {
    TempDir dir;
    const Bytes jpeg = test::EncodeJpeg(16, 16, 3, GradientRGB(16, 16), 100);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* libjpegMessage;
    };
    Bytes badMarker = jpeg;
    badMarker[3] = 0xC3; // lossless frame marker in place of APP0: a process libjpeg lacks
    const Case cases[] = {
        {"cut inside the headers", Bytes(jpeg.begin(), jpeg.begin() + 30),
         "JPEG datastream contains no image"},
        {"unsupported process", badMarker, "Unsupported JPEG process"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int width = 0, height = 0;
        std::vector<unsigned int> pixels;
        {
            CapturedOutput err(2);
            EXPECT_FALSE(ReadJpegFromMemory(c.bytes.data(), c.bytes.size(), width, height, pixels));
            // The same libjpeg message must appear for memory reading, file reading and each step
            // below.
            EXPECT_NE(err.Text().find(c.libjpegMessage), std::string::npos);
        }
        {
            CapturedOutput err(2);
            const std::string path = dir.WriteFile("broken.jpg", c.bytes).string();
            EXPECT_FALSE(ReadJpegFile(path.c_str(), width, height, pixels));
            EXPECT_NE(err.Text().find(c.libjpegMessage), std::string::npos);
            const ImageData image(path);
            EXPECT_EQ(image.GetWidth(), 0u);
        }
        CapturedOutput err(2);
        EXPECT_EQ(RuntimeErrorMessage([&] { ImageData image(c.bytes); }),
                  "JPEG memory decode failed");
    }
}

TEST(ImageCodecTest, PngRoundTripIsExactWithTheFixedChunks) {
    TempDir dir;
    std::mt19937 random(11);
    // 33 x 17 makes rows that are not a multiple of four bytes, as well as several IDAT rows.
    for (const auto& size : {std::pair<unsigned, unsigned>{2, 2}, {33, 17}}) {
        SCOPED_TRACE(std::to_string(size.first) + " x " + std::to_string(size.second));
        std::vector<unsigned int> values(size.first * size.second * 4);
        for (unsigned int& v : values) {
            v = random() & 0xFF;
        }
        // Values are RGBA samples from 0 to 255, held one per unsigned int.
        ImageData image(size.first, size.second, values);
        const std::string path = (dir.Path() / "round.png").string();
        image.WritePngFile(path.c_str());

        const ImageData back(path);
        EXPECT_EQ(back.GetWidth(), size.first);
        EXPECT_EQ(back.GetHeight(), size.second);
        EXPECT_EQ(back.GetImageDataRGBA(), image.GetImageDataRGBA());

        const std::vector<test::PngChunk> chunks = test::ListPngChunks(ReadFileBytes(path));
        // The writer emits IHDR, then sBIT with 8 bits for each of four channels, then a 768-byte
        // PLTE of 256 three-byte entries, one or more IDAT chunks, and IEND.
        ASSERT_GE(chunks.size(), 5u);
        EXPECT_EQ(chunks[0].type, "IHDR");
        EXPECT_EQ(chunks[1].type, "sBIT");
        EXPECT_EQ(chunks[1].data, Bytes({8, 8, 8, 8}));
        EXPECT_EQ(chunks[2].type, "PLTE");
        EXPECT_EQ(chunks[2].data.size(), 768u);
        for (size_t i = 3; i + 1 < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].type, "IDAT");
        }
        EXPECT_EQ(chunks.back().type, "IEND");
        const Bytes& ihdr = chunks[0].data;
        ASSERT_EQ(ihdr.size(), 13u);
        // IHDR starts with the width and height as big-endian 32-bit values. Both sizes here are
        // below 256, so only the last byte of each is set.
        EXPECT_EQ(ihdr[3], size.first);
        EXPECT_EQ(ihdr[7], size.second);
        EXPECT_EQ(ihdr[8], 8);  // bit depth
        EXPECT_EQ(ihdr[9], 6);  // colour type RGBA
        EXPECT_EQ(ihdr[12], 0); // no interlacing
    }
}

TEST(ImageCodecTest, JpegWritingDropsAlpha) {
    TempDir dir;
    ImageData image(8, 8);
    // Alpha 0 is written out anyway. The JPEG has three components and reads back with alpha 255.
    image.Fill(Color(255, 0, 0, 0));
    const std::string path = (dir.Path() / "red.jpg").string();
    image.WriteJpegFile(path.c_str());

    const Bytes bytes = ReadFileBytes(path);
    const test::DecodedJpeg decoded = test::DecodeJpeg(bytes);
    EXPECT_EQ(decoded.components, 3);
    const ImageData back(path);
    ASSERT_EQ(back.GetWidth(), 8u);
    ASSERT_EQ(back.GetHeight(), 8u);
    Bytes opaqueRed;
    for (int i = 0; i < 64; ++i) {
        opaqueRed.insert(opaqueRed.end(), {255, 0, 0, 255});
    }
    // Quality 100 still goes through YCbCr; pure red comes back within a couple of levels.
    ExpectBytesNear(back.GetImageDataRGBA(), opaqueRed, 3);
}

TEST(ImageCodecTest, WritersThrowInsteadOfEndingTheProcess) {
    TempDir dir;
    ImageData small(2, 2);
    ImageData empty;
    // Noise compresses badly, so libpng and libjpeg hit the full device while still writing.
    std::vector<unsigned int> noise(256 * 256 * 4);
    std::mt19937 random(5);
    for (unsigned int& v : noise) {
        v = random() & 0xFF;
    }
    ImageData large(256, 256, noise);
    const std::string missingFolder = (dir.Path() / "no" / "such" / "folder" / "out").string();

    struct Case {
        const char* name;
        ImageData* image;
        bool png;
        std::string path;
        std::string message;
        // An empty stderrText matches any output, so the small-PNG case checks only the exception.
        std::string stderrText; // expected to be part of standard error
    };
    const Case cases[] = {
        {"PNG into a missing folder", &small, true, missingFolder + ".png",
         "can't open " + missingFolder +
             ".png for writing: check that its folder exists and is "
             "writable",
         "can't open " + missingFolder + ".png\n"},
        {"JPEG into a missing folder", &small, false, missingFolder + ".jpg",
         "can't open " + missingFolder +
             ".jpg for writing: check that its folder exists and is "
             "writable",
         "can't open " + missingFolder + ".jpg\n"},
        {"large PNG on a full device", &large, true, "/dev/full",
         "failed to write PNG file /dev/full", "libpng error"},
        {"small PNG on a full device", &small, true, "/dev/full",
         "failed to write PNG file /dev/full", ""},
        {"JPEG on a full device", &large, false, "/dev/full", "failed to write JPEG file /dev/full",
         "Output file write error"},
        {"empty PNG", &empty, true, (dir.Path() / "empty.png").string(),
         "failed to write PNG file " + (dir.Path() / "empty.png").string(), "libpng error"},
        {"empty JPEG", &empty, false, (dir.Path() / "empty.jpg").string(),
         "failed to write JPEG file " + (dir.Path() / "empty.jpg").string(), "Empty JPEG image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CapturedOutput err(2);
        const std::string message = RuntimeErrorMessage([&] {
            if (c.png) {
                c.image->WritePngFile(c.path.c_str());
            } else {
                c.image->WriteJpegFile(c.path.c_str());
            }
        });
        EXPECT_EQ(message, c.message);
        EXPECT_NE(err.Text().find(c.stderrText), std::string::npos);
    }
}

} // namespace
} // namespace lorvane
