// Cost of ImageData's file decode beside libpng's and libjpeg's bare decode of the same files,
// and of the RGBA export beside a plain copy of as many bytes.

#include "benchmark_ratios.h"

#include "image_data.h"

#include <png.h>

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <benchmark/benchmark.h>
#include <boost/filesystem.hpp>

#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using lorvane::Color;
using lorvane::ImageData;

// Side length of the generated input, so each image has 1024 * 1024 pixels and exports 4 MiB of
// RGBA.
constexpr unsigned int kSize = 1024;

std::string gPngPath;
std::string gJpegPath;

// A photo-like input: smooth gradients with a little seeded noise.
ImageData MakeInput() {
    // The fixed seed gives the same image, and so the same PNG and JPEG, on every run.
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> noise(-8, 8);
    auto channel = [&](int base) {
        // Clamps base plus noise to 0–255; for example, x = 512 gives a base of 512 * 255 / 1024 =
        // 127 before noise.
        return static_cast<uint8_t>(std::min(255, std::max(0, base + noise(random))));
    };
    ImageData image(kSize, kSize);
    for (unsigned int y = 0; y < kSize; ++y) {
        for (unsigned int x = 0; x < kSize; ++x) {
            image.SetPixel(x, y,
                           Color(channel(x * 255 / kSize), channel(y * 255 / kSize),
                                 channel(((x + y) / 2) * 255 / kSize), channel(200)));
        }
    }
    return image;
}

void ImageDataFromPng(benchmark::State& state) {
    for (auto _ : state) {
        ImageData image(gPngPath);
        benchmark::DoNotOptimize(image.GetWidth());
    }
}

void BarePngDecode(benchmark::State& state) {
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        // The simplified libpng API opens the file and reads only the header here; the caller sets
        // the output format before finishing the read.
        if (png_image_begin_read_from_file(&image, gPngPath.c_str()) == 0) {
            state.SkipWithError("libpng could not open the input");
            break;
        }
        // Requesting RGBA makes libpng convert the file to four channels, the same layout as
        // ImageData's pixels.
        image.format = PNG_FORMAT_RGBA;
        std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
        // A row stride of 0 tells libpng the rows are tightly packed.
        png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void ImageDataFromJpeg(benchmark::State& state) {
    for (auto _ : state) {
        ImageData image(gJpegPath);
        benchmark::DoNotOptimize(image.GetWidth());
    }
}

void BareJpegDecode(benchmark::State& state) {
    for (auto _ : state) {
        FILE* file = std::fopen(gJpegPath.c_str(), "rb");
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr jerr;
        cinfo.err = jpeg_std_error(&jerr);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        // Bytes in one decoded row; the loop places each scanline at its own offset in one
        // contiguous buffer.
        const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
        std::vector<JSAMPLE> buffer(stride * cinfo.output_height);
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = buffer.data() + cinfo.output_scanline * stride;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void ExportRGBA(benchmark::State& state) {
    // The image is built outside the timed loop, so only the export is measured.
    const ImageData image = MakeInput();
    for (auto _ : state) {
        std::vector<unsigned char> bytes = image.GetImageDataRGBA();
        benchmark::DoNotOptimize(bytes.data());
    }
}

void PlainCopy(benchmark::State& state) {
    // Copies the same number of bytes as ExportRGBA returns, 1024 * 1024 * 4, giving a floor for
    // the export.
    const std::vector<unsigned char> source(static_cast<size_t>(kSize) * kSize * 4, 7);
    for (auto _ : state) {
        std::vector<unsigned char> bytes(source);
        benchmark::DoNotOptimize(bytes.data());
    }
}

} // namespace

BENCHMARK(ImageDataFromPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BarePngDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(ImageDataFromJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BareJpegDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(ExportRGBA)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainCopy)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    namespace fs = boost::filesystem;
    // Each run writes its inputs into a new directory with a random name, which is removed at the
    // end.
    const fs::path dir = fs::temp_directory_path() / fs::unique_path("lorvane-bench-%%%%-%%%%");
    fs::create_directories(dir);
    gPngPath = (dir / "input.png").string();
    gJpegPath = (dir / "input.jpg").string();
    {
        // Both files are encoded from the same generated image, so the PNG and JPEG rows decode
        // identical content.
        ImageData input = MakeInput();
        input.WritePngFile(gPngPath.c_str());
        input.WriteJpegFile(gJpegPath.c_str());
    }
    std::printf("Inputs: %u x %u RGBA, gradient with seeded noise; PNG %ju bytes, JPEG %ju "
                "bytes (quality 100)\n",
                kSize, kSize, static_cast<uintmax_t>(fs::file_size(gPngPath)),
                static_cast<uintmax_t>(fs::file_size(gJpegPath)));

    lorvane::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each name pair matches the label at the same position in the second list.
    reporter.PrintRatios({{"ImageDataFromPng", "BarePngDecode"},
                          {"ImageDataFromJpeg", "BareJpegDecode"},
                          {"ExportRGBA", "PlainCopy"}},
                         {"ImageData(path) PNG vs bare libpng decode",
                          "ImageData(path) JPEG vs bare libjpeg decode",
                          "GetImageDataRGBA vs plain byte copy"});
    benchmark::Shutdown();
    fs::remove_all(dir);
    return 0;
}
