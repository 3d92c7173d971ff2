#include "image_data.h"
#include "image_data_gpu.h"
#include "mesh.h"
#include "model.h"
#include "recording_doubles.h"
#include "texture_cache.h"
#include "utility.h"

#include "decode_limit_fixtures.h"
#include "image_fixtures.h"
#include "model_fixtures.h"
#include "test_support.h"
#include "texture_fixtures.h"

#include <assimp/Importer.hpp>
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// Bad inputs the other suites do not already cover, each with the outcome a user gets: a clear
// error or the defined fallback, and a process that carries on.

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::CapturedOutput;
using test::RuntimeErrorMessage;
using test::ScopedCurrentPath;
using test::TempDir;

using Bytes = std::vector<unsigned char>;

std::string Nested(char open, char close, size_t depth) {
    return std::string(depth, open) + std::string(depth, close);
}

TEST(BadInputTest, DeeplyNestedConfigurationIsReadWithoutExhaustingTheStack) {
    struct Case {
        const char* name;
        std::string file;
        AppConfig expected;
    };
    const AppConfig defaults;
    const Case cases[] = {
        {"nested arrays as the root", Nested('[', ']', 200000), defaults},
        {"nested arrays as a member",
         "{\"appName\": " + Nested('[', ']', 200000) + ", \"screenWidth\": 1024}", defaults},
        {"nested objects in an ignored member",
         "{\"screenWidth\": 1024, \"extra\": " +
             [] {
                 std::string text;
                 for (int i = 0; i < 100000; ++i) {
                     text += "{\"a\":";
                 }
                 return text + "0" + std::string(100000, '}');
             }() +
             "}",
         {"", false, 1024.0f, 600.0f}},
        {"nesting never closed", std::string(1000000, '['), defaults},
    };
    const TempDir dir;
    const ScopedCurrentPath cwd(dir.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.WriteFile("Config/app_config.json", c.file);
        CapturedOutput err(2);
        const AppConfig config = Utility::ReadConfigFile();
        EXPECT_EQ(err.Text(), "");
        EXPECT_EQ(config.appName, c.expected.appName);
        EXPECT_EQ(config.isFullScreen, c.expected.isFullScreen);
        EXPECT_FLOAT_EQ(config.screenWidth, c.expected.screenWidth);
        EXPECT_FLOAT_EQ(config.screenHeight, c.expected.screenHeight);
    }
}

// The archive is read by offset, never by path: a name holding ".." is one more exact name. It
// can neither reach a file outside the archive nor be found under another spelling, and the
// texture loader names it by its stem like any other entry.
TEST(BadInputTest, ArchiveNamesWithDotDotAreOnlyNames) {
    const TempDir dir;
    const ScopedCurrentPath cwd(dir.Path());
    const Bytes png = test::PatternPng(2, 2, 1);
    test::WritePackage(dir.Path() / "Content",
                       {{"Textures/../../outside.png", png}, {"../Pack.json", {'x'}}});
    dir.WriteFile("outside.png", test::PatternPng(3, 3, 2));

    EXPECT_EQ(Utility::ReadPackedFile("Textures/../../outside.png"), png);
    EXPECT_EQ(Utility::ReadPackedFile("../Pack.json"), Bytes{'x'});
    for (const char* other : {"outside.png", "Textures/outside.png", "../../outside.png"}) {
        SCOPED_TRACE(other);
        CapturedOutput err(2);
        EXPECT_TRUE(Utility::ReadPackedFile(other).empty());
        EXPECT_EQ(err.Text(),
                  std::string("[Utility::ReadPackedFile] No such packed entry: ") + other + "\n");
    }

    test::RecordingRenderer renderer;
    renderer.provideTextureResources = true;
    TextureCache cache(&renderer);
    cache.LoadTexturesFromPackage();
    // Named by the entry's path below "Textures/", as every packed texture is.
    EXPECT_EQ(cache.GetTextureResources("outside"), nullptr);
    const auto texture = cache.GetTextureResources("../../outside");
    ASSERT_NE(texture, nullptr);
    // The packed 2 x 2 image, not the 3 x 3 file the name seems to point at.
    EXPECT_EQ(texture->GetCpuImageData().GetWidth(), 2u);
    cache.ReleaseAll();
}

// libjpeg decodes a CMYK file to four values per pixel; like greyscale, the image takes only
// RGB: from a file it stays empty, from bytes it throws.
TEST(BadInputTest, CmykJpegIsRefusedLikeGreyscale) {
    const TempDir dir;
    const Bytes samples(4 * 4 * 4, 90);
    const Bytes cmyk = test::EncodeJpeg(4, 4, 4, samples, 90);
    ASSERT_EQ(test::DecodeJpeg(cmyk).components, 4);
    const std::string path = dir.WriteFile("cmyk.jpg", cmyk).string();

    const ImageData fromFile(path);
    EXPECT_EQ(fromFile.GetWidth(), 0u);
    EXPECT_EQ(fromFile.GetSizeInBytes(), 0u);
    EXPECT_EQ(RuntimeErrorMessage([&] { ImageData fromBytes(cmyk); }),
              "Array data size doesn't match image dimension.");
}

// A small PNG whose header claims another size, with the header's checksum made to match.
Bytes PngClaiming(uint32_t width, uint32_t height) {
    test::PngFixture fixture{4, 4, PNG_COLOR_TYPE_GRAY, 8, Bytes(16, 0x80), {}, {}};
    Bytes png = test::EncodePng(fixture);
    // Signature (8), chunk length (4), "IHDR" (4), then width and height, big-endian.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<unsigned char>(width >> (24 - 8 * i));
        png[20 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
    }
    const uLong crc = crc32(crc32(0, nullptr, 0), png.data() + 12, 4 + 13);
    for (int i = 0; i < 4; ++i) {
        png[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    }
    return png;
}

// The size a PNG header claims is checked before any pixel memory is taken: past libpng's own
// limit or past the decoders' 16384-pixel limit, the image is refused.
TEST(BadInputTest, PngHeaderClaimingEnormousDimensionsIsRefusedBeforeAllocating) {
    const TempDir dir;
    const uint32_t claims[][2] = {{16385, 16385}, {1000000, 1000000}, {0x7fffffff, 1}};
    for (const auto& claim : claims) {
        SCOPED_TRACE(std::to_string(claim[0]) + " x " + std::to_string(claim[1]));
        const Bytes png = PngClaiming(claim[0], claim[1]);
        test::LargestAllocationWatch watch;
        EXPECT_EQ(RuntimeErrorMessage([&] { ImageData image(png); }), "PNG memory decode failed");
        const ImageData fromFile(dir.WriteFile("claims.png", png).string());
        EXPECT_EQ(fromFile.GetWidth(), 0u);
        EXPECT_LT(watch.Largest(), size_t{1} << 20);
    }
}

// A JPEG cut anywhere after its headers is libjpeg's to finish: it warns on standard error and
// fills the missing part, so the image keeps its size and the rows that did arrive.
TEST(BadInputTest, JpegCutInsideItsImageDataKeepsTheRowsThatArrived) {
    const uint32_t size = 128;
    Bytes samples(size * size * 3);
    for (size_t i = 0; i < samples.size(); ++i) {
        // Noise keeps the coded data large; the first rows hold a bright left half.
        const size_t x = (i / 3) % size;
        const size_t y = i / 3 / size;
        samples[i] =
            y < 16 ? (x < size / 2 ? 250 : 10) : static_cast<unsigned char>(i * 7919 % 251);
    }
    const Bytes jpeg = test::EncodeJpeg(size, size, 3, samples, 95);
    for (size_t cut : {jpeg.size() / 4, jpeg.size() / 2, jpeg.size() - 2}) {
        SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(jpeg.size()));
        CapturedOutput err(2);
        const ImageData image(Bytes(jpeg.begin(), jpeg.begin() + cut));
        EXPECT_NE(err.Text().find("Premature end of JPEG file"), std::string::npos);
        ASSERT_EQ(image.GetWidth(), size);
        ASSERT_EQ(image.GetHeight(), size);
        EXPECT_GT(image.GetPixel(8, 4).r, 200);
        EXPECT_LT(image.GetPixel(size - 8, 4).r, 50);
    }
}

std::string ImporterError(const Bytes& bytes) {
    Assimp::Importer importer;
    EXPECT_EQ(importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "fbx"), nullptr);
    return importer.GetErrorString();
}

// Replaces the first `from` after `marker` with `to`.
Bytes ReplaceAfter(const Bytes& bytes, const std::string& marker, const std::string& from,
                   const std::string& to) {
    std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find(from, text.find(marker));
    EXPECT_NE(at, std::string::npos) << marker;
    text.replace(at, from.size(), to);
    return Bytes(text.begin(), text.end());
}

TEST(BadInputTest, FbxCutShortIsRefusedWithTheImportersText) {
    const Bytes cube = test::FbxBytes(test::CubeScene());
    const Bytes cuts[] = {Bytes(cube.begin(), cube.begin() + cube.size() / 2),
                          Bytes(cube.begin(), cube.end() - 2)};
    for (const Bytes& cut : cuts) {
        SCOPED_TRACE(std::to_string(cut.size()) + " of " + std::to_string(cube.size()) + " bytes");
        const std::string expected = ImporterError(cut);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(RuntimeErrorMessage([&] { Model model(cut, true); }), expected);
    }
}

// The importer takes the values an array holds, not the count it claims: at most it reserves
// address space for the claim, and nothing of the claimed size is filled. A geometry whose
// counts disagree with its data is dropped, leaving a model without meshes (a drawable using it
// is refused by name); a count the importer ignores leaves the cube whole.
TEST(BadInputTest, FbxWithAbsurdCountsLoadsOnlyWhatItsArraysHold) {
    const Bytes cube = test::FbxBytes(test::CubeScene());
    struct Case {
        const char* name;
        Bytes bytes;
        bool keepsTheCube;
    };
    const Case cases[] = {
        {"vertex count 2^31 - 1", ReplaceAfter(cube, "Vertices:", "*72", "*2147483647"), false},
        {"vertex count 2^64 - 1", ReplaceAfter(cube, "Vertices:", "*72", "*18446744073709551615"),
         false},
        {"negative vertex count", ReplaceAfter(cube, "Vertices:", "*72", "*-72"), false},
        {"vertex count 1", ReplaceAfter(cube, "Vertices:", "*72", "*1"), true},
        {"negative index count", ReplaceAfter(cube, "PolygonVertexIndex:", "*24", "*-24"), false},
        {"index count 2^31 - 1", ReplaceAfter(cube, "PolygonVertexIndex:", "*24", "*2147483647"),
         true},
        {"index count 2^64 - 1",
         ReplaceAfter(cube, "PolygonVertexIndex:", "*24", "*18446744073709551615"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Model model(c.bytes, true);
        ASSERT_EQ(model.HasMeshes(), c.keepsTheCube);
        if (c.keepsTheCube) {
            EXPECT_EQ(model.Meshes()[0]->Vertices().size(), 24u);
            EXPECT_EQ(model.Meshes()[0]->Indices().size(), 36u);
        }
    }
}

} // namespace
} // namespace lorvane
