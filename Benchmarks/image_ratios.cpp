// ImageData's decode of files and of file images in memory beside libpng's and libjpeg's bare
// decode of the same inputs, and the resident memory each side needs for a 2048 px decode. No
// third-party peer runs between the sides: its own large allocations and releases would change
// the heap that the two sides' exports and buffers come from.

#include "suite.h"

#include "image_data.h"

#include <png.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <stdexcept>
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

using Bytes = std::vector<unsigned char>;

// Reads from the file when `memory` is empty, else from the file image.
void BarePng(const std::string& path, const Bytes& memory, unsigned char* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (memory.empty()) {
        png_image_begin_read_from_file(&image, path.c_str());
    } else {
        png_image_begin_read_from_memory(&image, memory.data(), memory.size());
    }
    image.format = PNG_FORMAT_RGBA;
    png_image_finish_read(&image, nullptr, out, 0, nullptr);
}

void BareJpeg(const std::string& path, const Bytes& memory, unsigned char* out) {
    FILE* file = memory.empty() ? std::fopen(path.c_str(), "rb") : nullptr;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    if (file != nullptr) {
        jpeg_stdio_src(&cinfo, file);
    } else {
        jpeg_mem_src(&cinfo, memory.data(), static_cast<unsigned long>(memory.size()));
    }
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out + cinfo.output_scanline * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (file != nullptr) {
        std::fclose(file);
    }
}

Bytes ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// One field of /proc/self/status, in KiB.
long StatusKiB(const char* field) {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    long value = -1;
    const size_t length = std::strlen(field);
    while (status != nullptr && std::fgets(line, sizeof(line), status) != nullptr) {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':') {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return value;
}

// How far the resident set rises above where it stood while `work` runs, in bytes. Each sample
// runs in a child process that first returns its free heap to the system and resets its peak,
// so both sides start from the same state and neither profits from pages the other left.
double PeakResidentGrowth(const Work& work) {
    int channel[2];
    if (pipe(channel) != 0) {
        throw std::runtime_error("no pipe for the memory sample");
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // A pixel block that ImageData kept from the earlier decodes would be reused without
        // the resident set rising: an image takes it first. A 2048 px image leaves 12 MiB (a
        // colour JPEG, three bytes a pixel) or 16 MiB; a request of 12 MiB takes either.
        const ImageData holder(2048, 1536);
        malloc_trim(0);
        // "5" resets the peak resident set to the current one.
        const int clear = open("/proc/self/clear_refs", O_WRONLY);
        double growth = -1.0;
        if (clear >= 0 && write(clear, "5", 1) == 1) {
            const long before = StatusKiB("VmHWM");
            work();
            growth = static_cast<double>(StatusKiB("VmHWM") - before) * 1024.0;
        }
        if (write(channel[1], &growth, sizeof(growth)) != sizeof(growth)) {
            _exit(1);
        }
        _exit(0);
    }
    close(channel[1]);
    double growth = -1.0;
    const bool got = read(channel[0], &growth, sizeof(growth)) == sizeof(growth);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!got || growth < 0.0) {
        throw std::runtime_error("the memory sample failed (is /proc/self/clear_refs writable?)");
    }
    return growth;
}


} // namespace

void RunImageRatios(Report& report, const fs::path& dir) {
    struct Input {
        const char* kind;
        ImageData (*make)(unsigned);
    };
    const Input kinds[] = {{"photographic", Photographic}, {"flat-colour", FlatColour}};
    const unsigned sizes[] = {256, 1024, 2048};
    const char* const formats[] = {"png", "jpg"};
    const auto pathOf = [&dir](const Input& kind, unsigned size, const char* format) {
        return (dir / (std::string(kind.kind) + "_" + std::to_string(size) + "." + format))
            .string();
    };
    for (const Input& kind : kinds) {
        for (unsigned size : sizes) {
            ImageData image = kind.make(size);
            image.WritePngFile(pathOf(kind, size, "png").c_str());
            image.WriteJpegFile(pathOf(kind, size, "jpg").c_str());
        }
    }
    for (const char* format : formats) {
        const bool png = std::string(format) == "png";
        for (bool fromMemory : {false, true}) {
            for (const Input& kind : kinds) {
                for (unsigned size : sizes) {
                    const std::string path = pathOf(kind, size, format);
                    const Bytes fileBytes = ReadAll(path);
                    // Preallocated and touched once: the bare side pays no page faults.
                    Bytes buffer(static_cast<size_t>(size) * size * 4);
                    RatioSetup setup;
                    setup.ratio = std::string(png ? "PNG decode" : "JPEG decode") +
                                  (fromMemory ? " from memory" : "");
                    setup.inputs = std::string(kind.kind) + " " + std::to_string(size) + "x" +
                                  std::to_string(size) + ", " +
                                  std::to_string(fileBytes.size() / 1024) + " KiB";
                    setup.ours = std::string(fromMemory ? "ImageData(bytes)" : "ImageData(path)") +
                                (png ? " then GetImageDataRGBA()" : " then GetImageDataRGB()");
                    setup.against =
                        png ? "libpng simplified API into a preallocated RGBA buffer"
                            : "bare libjpeg decode to RGB into a preallocated buffer";
                    setup.goal = Goal::AtMost;
                    setup.limit = 1.10;
                    setup.repetitions = size >= 2048 ? 9 : 15;
                    if (!RowWanted(setup.ratio + " " + setup.inputs)) {
                        continue;
                    }
                    const Bytes none;
                    const Bytes& memory = fromMemory ? fileBytes : none;
                    const Work ours = [&path, &memory, png] {
                        const ImageData decoded =
                            memory.empty() ? ImageData(path) : ImageData(memory);
                        const Bytes exported =
                            png ? decoded.GetImageDataRGBA() : decoded.GetImageDataRGB();
                        if (exported.empty()) {
                            throw std::runtime_error("could not decode " + path);
                        }
                    };
                    const Work against =
                        png ? Work([&] { BarePng(path, memory, buffer.data()); })
                            : Work([&] { BareJpeg(path, memory, buffer.data()); });
                    SilencedStdout silenced;
                    report.Add(Compare(setup, ours, against));
                }
            }
        }
    }

    // A loop that alternates PNG and JPEG files, each image's pixels handed to the caller: the
    // taken block goes with the caller, so every decode takes fresh storage.
    for (unsigned size : sizes) {
        const std::string pngPath = pathOf(kinds[0], size, "png");
        const std::string jpegPath = pathOf(kinds[0], size, "jpg");
        Bytes buffer(static_cast<size_t>(size) * size * 4);
        RatioSetup setup;
        setup.ratio = "PNG and JPEG decode, pixels taken";
        setup.inputs = std::string("photographic ") + std::to_string(size) + "x" +
                       std::to_string(size) + ", one PNG then one JPEG file";
        setup.ours = "ImageData(path) then TakeImageDataRGBA() / TakeImageDataRGB()";
        setup.against = "libpng simplified API and bare libjpeg into a preallocated buffer";
        setup.goal = Goal::AtMost;
        setup.limit = 1.10;
        setup.repetitions = size >= 2048 ? 9 : 15;
        if (!RowWanted(setup.ratio + " " + setup.inputs)) {
            continue;
        }
        const Work ours = [&pngPath, &jpegPath] {
            const Bytes rgba = ImageData(pngPath).TakeImageDataRGBA();
            const Bytes rgb = ImageData(jpegPath).TakeImageDataRGB();
            if (rgba.empty() || rgb.empty()) {
                throw std::runtime_error("could not decode " + pngPath + " or " + jpegPath);
            }
        };
        const Bytes none;
        const Work against = [&] {
            BarePng(pngPath, none, buffer.data());
            BareJpeg(jpegPath, none, buffer.data());
        };
        SilencedStdout silenced;
        report.Add(Compare(setup, ours, against));
    }

    // Peak resident memory of a 2048 px decode.
    for (const char* name : {"photographic_2048.png", "photographic_2048.jpg"}) {
        const std::string path = (dir / name).string();
        const bool png = path.compare(path.size() - 3, 3, "png") == 0;
        RatioResult result;
        result.setup.ratio = png ? "PNG decode, peak memory" : "JPEG decode, peak memory";
        result.setup.inputs = std::string(name) + ", rise of the peak resident set";
        result.setup.ours = "ImageData(path)";
        result.setup.against = png ? "libpng simplified API into a new RGBA buffer"
                                   : "bare libjpeg decode to RGB into a new buffer";
        result.setup.goal = Goal::AtMost;
        result.setup.limit = 1.25;
        result.setup.unit = "resident byte";
        result.setup.repetitions = 5;
        if (!RowWanted(result.setup.ratio + " " + result.setup.inputs)) {
            continue;
        }
        const size_t bufferBytes = size_t{2048} * 2048 * (png ? 4 : 3);
        const Bytes none;
        const Work ours = [&path] {
            const ImageData decoded(path);
            if (decoded.GetWidth() == 0) {
                throw std::runtime_error("could not decode " + path);
            }
        };
        const Work against = [&] {
            std::unique_ptr<unsigned char[]> out(new unsigned char[bufferBytes]);
            if (png) {
                BarePng(path, none, out.get());
            } else {
                BareJpeg(path, none, out.get());
            }
        };
        SilencedStdout silenced;
        for (int repetition = 0; repetition < result.setup.repetitions; ++repetition) {
            result.ours.push_back(PeakResidentGrowth(ours));
            result.against.push_back(PeakResidentGrowth(against));
        }
        result.note = "an export (GetImageDataRGBA/RGB) adds one more image-sized array, the "
                      "caller's own";
        report.Add(std::move(result));
    }
}

} // namespace lorvane::bench
