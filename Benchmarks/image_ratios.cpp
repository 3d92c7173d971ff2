// ImageData's file decode beside libpng's and libjpeg's bare decode of the same files, with
// stb_image as a peer.

#include "suite.h"

#include "image_data.h"

#include <png.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <stb/stb_image.h>

#include <boost/filesystem.hpp>

#include <random>
#include <string>
#include <vector>

namespace lorvane::bench {
namespace {

namespace fs = boost::filesystem;

uint8_t Clamp(int value) {
    return static_cast<uint8_t>(std::min(255, std::max(0, value)));
}

// Photo-like: smooth gradients, soft waves and seeded sensor noise, so neither codec finds long
// runs to exploit.
ImageData Photographic(unsigned size) {
    std::mt19937 random(1234 + size);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    ImageData image(size, size);
    for (unsigned y = 0; y < size; ++y) {
        for (unsigned x = 0; x < size; ++x) {
            const float u = static_cast<float>(x) / size;
            const float v = static_cast<float>(y) / size;
            const float wave = 40.0f * std::sin(u * 17.0f + v * 5.0f) * std::cos(v * 11.0f);
            image.SetPixel(x, y,
                           Color(Clamp(static_cast<int>(200 * u + wave + noise(random))),
                                 Clamp(static_cast<int>(180 * v - wave + noise(random))),
                                 Clamp(static_cast<int>(90 + 60 * (u - v) + noise(random))), 255));
        }
    }
    return image;
}

// Flat-colour: a few dozen seeded solid rectangles, like UI art or a sprite sheet.
ImageData FlatColour(unsigned size) {
    std::mt19937 random(99 + size);
    std::uniform_int_distribution<unsigned> position(0, size - 1);
    std::uniform_int_distribution<int> channel(0, 255);
    ImageData image(size, size);
    image.Fill(Color(30, 30, 40));
    for (int rectangle = 0; rectangle < 40; ++rectangle) {
        const unsigned x0 = position(random);
        const unsigned y0 = position(random);
        const unsigned x1 = std::min(size, x0 + position(random) / 2 + 1);
        const unsigned y1 = std::min(size, y0 + position(random) / 2 + 1);
        const Color color(Clamp(channel(random)), Clamp(channel(random)), Clamp(channel(random)));
        for (unsigned y = y0; y < y1; ++y) {
            for (unsigned x = x0; x < x1; ++x) {
                image.SetPixel(x, y, color);
            }
        }
    }
    return image;
}

void BarePng(const std::string& path, std::vector<png_byte>& buffer) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_file(&image, path.c_str());
    image.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr);
}

void BareJpeg(const std::string& path, std::vector<JSAMPLE>& buffer) {
    FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = buffer.data() + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
}

void Stb(const std::string& path, int channels) {
    int width = 0;
    int height = 0;
    int components = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &width, &height, &components, channels);
    stbi_image_free(pixels);
}

} // namespace

void RunImageRatios(Report& report, const fs::path& dir) {
    struct Input {
        const char* kind;
        ImageData (*make)(unsigned);
    };
    const Input kinds[] = {{"photographic", Photographic}, {"flat-colour", FlatColour}};
    const unsigned sizes[] = {256, 1024, 2048};
    for (const char* format : {"png", "jpg"}) {
        const bool png = std::string(format) == "png";
        for (const Input& kind : kinds) {
            for (unsigned size : sizes) {
                const std::string path =
                    (dir / (std::string(kind.kind) + "_" + std::to_string(size) + "." + format))
                        .string();
                ImageData image = kind.make(size);
                if (png) {
                    image.WritePngFile(path.c_str());
                } else {
                    image.WriteJpegFile(path.c_str());
                }
                RatioSetup setup;
                setup.ratio = png ? "PNG decode" : "JPEG decode";
                setup.inputs = std::string(kind.kind) + " " + std::to_string(size) + "x" +
                              std::to_string(size) + ", " +
                              std::to_string(fs::file_size(path) / 1024) + " KiB";
                setup.ours = "ImageData(path) then GetImageDataRGBA()";
                setup.against = png ? "libpng simplified API into a preallocated RGBA buffer"
                                   : "bare libjpeg decode to RGB into a preallocated buffer";
                setup.peer = png ? "stbi_load to RGBA" : "stbi_load to RGB";
                setup.goal = Goal::AtMost;
                setup.limit = 1.15;
                setup.repetitions = size >= 2048 ? 9 : 15;

                std::vector<unsigned char> buffer(static_cast<size_t>(size) * size * 4);
                const Work ours = [path] {
                    ImageData decoded(path);
                    std::vector<unsigned char> rgba = decoded.GetImageDataRGBA();
                    if (rgba.empty()) {
                        throw std::runtime_error("could not decode " + path);
                    }
                };
                const Work against = png ? Work([&] { BarePng(path, buffer); })
                                         : Work([&] { BareJpeg(path, buffer); });
                const Work peer = [path, png] { Stb(path, png ? 4 : 3); };
                SilencedStdout silenced;
                report.Add(Compare(setup, ours, against, peer));
            }
        }
    }
}

} // namespace lorvane::bench
