#include "image_data.h"

#include "image_codec_jpeg.h"
#include "image_codec_png.h"

#include <boost/filesystem.hpp>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

namespace lorvane {

namespace {

// Pixel storage from glibc's mmap threshold (128 KiB by default) up is, with its default tuning,
// mapped afresh for every image and given back on release (or, once the threshold has risen,
// trimmed off the top of the heap when an image and its export are released together), so each
// new image pays one page fault per 4 KiB before a pixel is written; on this kind of virtual
// machine that costs more than copying the pixels. The last such block released is kept for the
// next image of about its size: decoding one texture after another reuses the same pages. At
// most one block, of at most kLargestSpare bytes, is held. Blocks are vectors so that
// TakeImageData* can hand one to the caller as it is.
constexpr size_t kSmallestSpare = size_t{128} << 10;
constexpr size_t kLargestSpare = size_t{64} << 20;

using PixelBlock = std::vector<unsigned char>;

struct SpareBlock {
    std::mutex mutex;
    PixelBlock block;
};

SpareBlock& Spare() {
    // Never destroyed: images released during static destruction may still reach it.
    static SpareBlock* spare = new SpareBlock;
    return *spare;
}

// Storage for `bytes` bytes of pixels, set only where a fresh block is zeroed; empty when
// `nothrow` and memory is short.
PixelBlock TakePixels(size_t bytes, bool nothrow) {
    PixelBlock pixels;
    if (bytes >= kSmallestSpare && bytes <= kLargestSpare) {
        SpareBlock& spare = Spare();
        const std::lock_guard<std::mutex> lock(spare.mutex);
        // Only a block that the request fills at least half of, so little is left idle.
        const size_t capacity = spare.block.capacity();
        if (capacity >= bytes && capacity / 2 <= bytes) {
            pixels.swap(spare.block);
        }
    }
    try {
        pixels.resize(bytes);
    } catch (const std::bad_alloc&) {
        if (!nothrow) {
            throw;
        }
        return PixelBlock();
    }
    return pixels;
}

// Releases storage taken with TakePixels, keeping it as the spare block when of a fitting size.
void FreePixels(PixelBlock& pixels) {
    PixelBlock old;
    old.swap(pixels);
    const size_t capacity = old.capacity();
    if (capacity >= kSmallestSpare && capacity <= kLargestSpare) {
        SpareBlock& spare = Spare();
        const std::lock_guard<std::mutex> lock(spare.mutex);
        old.swap(spare.block);
    }
    // The block displaced, if any, is released outside the lock.
}

// RGBA to RGB, four pixels (16 bytes in, 12 out) per step, with one byte shuffle where the
// processor has it and 32-bit words otherwise. Each returns the pixels done.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) size_t DropAlphaShuffled(const unsigned char* in, size_t count,
                                                          unsigned char* out) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    size_t i = 0;
    // The 16-byte store writes 4 bytes past the 12 kept: stop while a whole step fits.
    for (; i + 6 <= count; i += 4, in += 16, out += 12) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(pixels, order));
    }
    return i;
}
#endif

size_t DropAlphaWords(const unsigned char* in, size_t count, unsigned char* out) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the RGB packing is little-endian");
    size_t i = 0;
    for (; i + 4 <= count; i += 4, in += 16, out += 12) {
        uint32_t p[4];
        std::memcpy(p, in, 16);
        // R is each word's low byte, A its high one.
        const uint32_t w[3] = {(p[0] & 0x00FFFFFFu) | (p[1] << 24),
                               ((p[1] >> 8) & 0x0000FFFFu) | (p[2] << 16),
                               ((p[2] >> 16) & 0x000000FFu) | (p[3] << 8)};
        std::memcpy(out, w, 12);
    }
    return i;
}

void DropAlpha(const unsigned char* in, size_t count, unsigned char* out) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool shuffle = __builtin_cpu_supports("ssse3");
    size_t i = shuffle ? DropAlphaShuffled(in, count, out) : DropAlphaWords(in, count, out);
#else
    size_t i = DropAlphaWords(in, count, out);
#endif
    for (in += i * 4, out += i * 3; i < count; ++i, in += 4, out += 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
    }
}

// RGB to RGBA with alpha 255, the other way round.
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("ssse3"))) size_t AddAlphaShuffled(const unsigned char* in, size_t count,
                                                         unsigned char* out) {
    const __m128i order = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    size_t i = 0;
    // The 16-byte load reads 4 bytes past the 12 used: stop while a whole load fits.
    for (; i + 6 <= count; i += 4, in += 12, out += 16) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_or_si128(_mm_shuffle_epi8(pixels, order), alpha));
    }
    return i;
}
#endif

void AddAlpha(const unsigned char* in, size_t count, unsigned char* out) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool shuffle = __builtin_cpu_supports("ssse3");
    size_t i = shuffle ? AddAlphaShuffled(in, count, out) : 0;
#else
    size_t i = 0;
#endif
    for (in += i * 3, out += i * 4; i < count; ++i, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
    }
}

// count pixels of inChannels bytes each to outChannels bytes each (3 or 4; alpha 255 added).
void CopyPixels(const unsigned char* in, unsigned int inChannels, size_t count,
                unsigned char* out, unsigned int outChannels) {
    if (inChannels == outChannels) {
        std::memcpy(out, in, count * inChannels);
    } else if (inChannels == 3) {
        AddAlpha(in, count, out);
    } else {
        DropAlpha(in, count, out);
    }
}

// Decodes colour JPEGs as RGB straight into the image's storage, the bytes libjpeg gives any
// caller. Greyscale and CMYK files decode with libjpeg's defaults into one scratch row, so
// their warnings and errors stay those of a whole decode, and are then refused.
struct JpegIntoStorage {
    PixelBlock pixels;
    JSAMPROW scratch = nullptr;
    size_t rowBytes = 0;
    size_t height = 0;
    bool colour = false;

    void Configure(j_decompress_ptr cinfo) { colour = cinfo->out_color_space == JCS_RGB; }
    bool Start(j_decompress_ptr cinfo) {
        if (!colour) {
            scratch = (*cinfo->mem->alloc_sarray)(
                reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components), 1)[0];
            return true;
        }
        rowBytes = static_cast<size_t>(cinfo->output_width) * 3;
        height = cinfo->output_height;
        pixels = TakePixels(rowBytes * cinfo->output_height, true);
        return !pixels.empty() || rowBytes * cinfo->output_height == 0;
    }
    JSAMPROW Row(j_decompress_ptr, JDIMENSION y) {
        return colour ? pixels.data() + y * rowBytes : scratch;
    }
    void RowDone(JDIMENSION) {}
    void Abandon() { FreePixels(pixels); }
};

} // namespace

Color::Color(uint8_t r, uint8_t g, uint8_t b) : r(r), g(g), b(b), a(255) {}

// 8-bit arguments are already within 0..255, so storing them is the clamp.
Color::Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : r(r), g(g), b(b), a(a) {}

bool Color::operator==(const Color& other) const {
    return r == other.r && g == other.g && b == other.b && a == other.a;
}

ImageData::ImageData() = default;

// The constructors below delegate to ImageData() so that an exception thrown after storage was
// allocated still runs the destructor.
ImageData::ImageData(unsigned int width, unsigned int height) : ImageData() {
    AllocateMemory(width, height);
}

ImageData::ImageData(std::string path) : ImageData() {
    namespace fs = boost::filesystem;
    // One status query: a missing path is no regular file either. System calls are dear on
    // virtual machines, and small images decode in a few of them.
    boost::system::error_code error;
    if (!fs::is_regular_file(fs::status(fs::path(path), error))) {
        throw std::runtime_error("Path to texture file is incorrect.");
    }
    // The text after the last dot of the whole path, exactly as written.
    const size_t dot = path.rfind('.');
    const std::string extension = dot == std::string::npos ? path : path.substr(dot + 1);
    if (extension == "jpg") {
        LoadTextureJpegFile(path.c_str());
    } else if (extension == "png") {
        LoadTexturePngFile(path.c_str());
    } else {
        throw std::runtime_error("Unsupported texture file format!");
    }
}

ImageData::ImageData(const std::vector<unsigned char>& fileBytes) : ImageData() {
    if (fileBytes.size() < 4) {
        throw std::runtime_error("Invalid image buffer");
    }
    const unsigned char* bytes = fileBytes.data();
    if (bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47) {
        if (!DecodePng(nullptr, bytes, fileBytes.size())) {
            throw std::runtime_error("PNG memory decode failed");
        }
    } else if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        bool colour = false;
        if (!DecodeJpeg(nullptr, bytes, fileBytes.size(), colour)) {
            throw std::runtime_error("JPEG memory decode failed");
        }
        // A greyscale or CMYK file has 1 or 4 values per pixel where RGB wants 3.
        if (!colour) {
            throw std::runtime_error("Array data size doesn't match image dimension.");
        }
    } else {
        throw std::runtime_error("Unsupported image format in memory buffer");
    }
}

ImageData::ImageData(unsigned int width, unsigned int height,
                     const std::vector<unsigned int>& pixels)
    : ImageData() {
    AllocateMemory(width, height);
    LoadImageDataRGBA(pixels);
}

ImageData::ImageData(const ImageData& other) : ImageData() {
    AllocateUninitialised(other.mWidth, other.mHeight, other.mChannels);
    if (mPixels != nullptr) {
        std::memcpy(mPixels, other.mPixels, StorageBytes());
    }
}

ImageData& ImageData::operator=(const ImageData& other) {
    if (this == &other) {
        return *this;
    }
    CleanAllocatedMemory();
    AllocateUninitialised(other.mWidth, other.mHeight, other.mChannels);
    if (mPixels != nullptr) {
        std::memcpy(mPixels, other.mPixels, StorageBytes());
    }
    return *this;
}

ImageData::ImageData(ImageData&& other) noexcept
    : mWidth(other.mWidth), mHeight(other.mHeight), mPixels(other.mPixels),
      mChannels(other.mChannels) {
    // A moved vector keeps its block, so mPixels stays valid.
    mStorage.swap(other.mStorage);
    other.mWidth = 0;
    other.mHeight = 0;
    other.mPixels = nullptr;
    other.mChannels = 4;
}

ImageData& ImageData::operator=(ImageData&& other) noexcept {
    if (this != &other) {
        CleanAllocatedMemory();
        std::swap(mWidth, other.mWidth);
        std::swap(mHeight, other.mHeight);
        std::swap(mPixels, other.mPixels);
        mStorage.swap(other.mStorage);
        std::swap(mChannels, other.mChannels);
    }
    return *this;
}

ImageData::~ImageData() {
    CleanAllocatedMemory();
}

void ImageData::Fill(Color color) {
    const size_t count = static_cast<size_t>(mWidth) * mHeight;
    if (mChannels == 3 && color.a != 255) {
        // Every pixel is replaced: new four-byte storage, nothing to carry over.
        PixelBlock wide = TakePixels(count * 4, false);
        FreePixels(mStorage);
        Adopt(wide, mWidth, mHeight, 4);
    }
    if (mChannels == 4) {
        // One 32-bit store a pixel, so the loop runs on whole vectors.
        uint32_t word = 0;
        std::memcpy(&word, &color, sizeof(word));
        unsigned char* pixels = mPixels;
        for (size_t i = 0; i < count; ++i) {
            std::memcpy(pixels + i * 4, &word, sizeof(word));
        }
        return;
    }
    const unsigned char* end = mPixels + count * 3;
    for (unsigned char* out = mPixels; out != end; out += 3) {
        out[0] = color.r;
        out[1] = color.g;
        out[2] = color.b;
    }
}

void ImageData::SetPixel(unsigned int x, unsigned int y, Color color) {
    if (x >= mWidth || y >= mHeight) {
        return;
    }
    const size_t index = static_cast<size_t>(y) * mWidth + x;
    if (mChannels == 3) {
        if (color.a == 255) {
            unsigned char* out = mPixels + index * 3;
            out[0] = color.r;
            out[1] = color.g;
            out[2] = color.b;
            return;
        }
        Widen();
    }
    reinterpret_cast<Color*>(mPixels)[index] = color;
}

const Color ImageData::GetPixel(unsigned int x, unsigned int y) const {
    if (x >= mWidth || y >= mHeight) {
        throw std::runtime_error("Inapropriate access to data");
    }
    const size_t index = static_cast<size_t>(y) * mWidth + x;
    if (mChannels == 3) {
        const unsigned char* in = mPixels + index * 3;
        return Color(in[0], in[1], in[2]);
    }
    return reinterpret_cast<const Color*>(mPixels)[index];
}

void ImageData::DrawImageOnImageAtPos(unsigned int x, unsigned int y, ImageData& toImage,
                                      ImageData& fromImage) {
    if (x >= toImage.mWidth || y >= toImage.mHeight) {
        return;
    }
    const unsigned int columns = std::min(toImage.mWidth - x, fromImage.mWidth);
    const unsigned int rows = std::min(toImage.mHeight - y, fromImage.mHeight);
    if (&toImage == &fromImage) {
        // Source and destination overlap: keep the row-by-row order in which earlier writes
        // are seen by later reads.
        for (unsigned int deltaY = 0; deltaY < rows; ++deltaY) {
            for (unsigned int deltaX = 0; deltaX < columns; ++deltaX) {
                toImage.SetPixel(x + deltaX, y + deltaY, fromImage.GetPixel(deltaX, deltaY));
            }
        }
        return;
    }
    if (columns == 0 || rows == 0) {
        return;
    }
    const size_t fromStride = static_cast<size_t>(fromImage.mWidth) * fromImage.mChannels;
    if (toImage.mChannels == 3 && fromImage.mChannels == 4) {
        // Three-byte storage takes the pasted pixels only while all of them are opaque.
        for (unsigned int deltaY = 0; deltaY < rows && toImage.mChannels == 3; ++deltaY) {
            const Color* source =
                reinterpret_cast<const Color*>(fromImage.mPixels + deltaY * fromStride);
            if (std::any_of(source, source + columns, [](Color c) { return c.a != 255; })) {
                toImage.Widen();
            }
        }
    }
    // Distinct images: each clipped row is one contiguous copy.
    const size_t toStride = static_cast<size_t>(toImage.mWidth) * toImage.mChannels;
    for (unsigned int deltaY = 0; deltaY < rows; ++deltaY) {
        CopyPixels(fromImage.mPixels + deltaY * fromStride, fromImage.mChannels, columns,
                   toImage.mPixels + (y + deltaY) * toStride +
                       static_cast<size_t>(x) * toImage.mChannels,
                   toImage.mChannels);
    }
}

std::vector<unsigned char> ImageData::GetImageDataRGBA() const {
    // A Color is exactly the four bytes R, G, B, A of the export, and the storage is row-major:
    // from four-byte storage the export is one copy.
    static_assert(sizeof(Color) == 4 && offsetof(Color, r) == 0 && offsetof(Color, a) == 3,
                  "Color must be laid out as RGBA bytes");
    if (mChannels == 4) {
        return std::vector<unsigned char>(mPixels, mPixels + GetSizeInBytes());
    }
    std::vector<unsigned char> bytes(GetSizeInBytes());
    CopyRGBAPixels(bytes.data());
    return bytes;
}

void ImageData::CopyRGBAPixels(unsigned char* out) const {
    if (mPixels != nullptr) {
        CopyPixels(mPixels, mChannels, static_cast<size_t>(mWidth) * mHeight, out, 4);
    }
}

Color* ImageData::RGBAPixels() {
    if (mChannels == 3) {
        Widen();
    }
    return reinterpret_cast<Color*>(mPixels);
}

std::vector<unsigned char> ImageData::GetImageDataRGB() const {
    const size_t count = static_cast<size_t>(mWidth) * mHeight;
    if (mChannels == 3) {
        return std::vector<unsigned char>(mPixels, mPixels + count * 3);
    }
    std::vector<unsigned char> bytes(count * 3);
    if (count != 0) {
        DropAlpha(mPixels, count, bytes.data());
    }
    return bytes;
}

std::vector<unsigned char> ImageData::TakeImageDataRGBA() {
    std::vector<unsigned char> pixels;
    if (mChannels == 4) {
        pixels.swap(mStorage);
    } else {
        pixels = GetImageDataRGBA();
    }
    CleanAllocatedMemory();
    return pixels;
}

std::vector<unsigned char> ImageData::TakeImageDataRGB() {
    std::vector<unsigned char> pixels;
    if (mChannels == 3) {
        pixels.swap(mStorage);
    } else {
        pixels = GetImageDataRGB();
    }
    CleanAllocatedMemory();
    return pixels;
}

size_t ImageData::GetSizeInBytes() const {
    return static_cast<size_t>(mWidth) * mHeight * 4;
}

size_t ImageData::StorageBytes() const {
    return static_cast<size_t>(mWidth) * mHeight * mChannels;
}

void ImageData::WriteJpegFile(const char* filename) {
    if (mChannels == 3) {
        SaveTextureFileJpeg(mWidth, mHeight, mPixels, filename);
        return;
    }
    const std::vector<unsigned char> pixels = GetImageDataRGB();
    SaveTextureFileJpeg(mWidth, mHeight, pixels.data(), filename);
}

void ImageData::WritePngFile(const char* filename) {
    if (mChannels == 4) {
        SaveTextureFilePng(mWidth, mHeight, mPixels, filename);
        return;
    }
    const std::vector<unsigned char> pixels = GetImageDataRGBA();
    SaveTextureFilePng(mWidth, mHeight, pixels.data(), filename);
}

void ImageData::AllocateMemory(unsigned int width, unsigned int height) {
    AllocateUninitialised(width, height);
    std::fill_n(reinterpret_cast<Color*>(mPixels), static_cast<size_t>(width) * height, Color());
}

void ImageData::AllocateUninitialised(unsigned int width, unsigned int height,
                                      unsigned int channels) {
    const size_t count = static_cast<size_t>(width) * height;
    PixelBlock block = TakePixels(count * channels, false);
    Adopt(block, width, height, channels);
}

void ImageData::Adopt(std::vector<unsigned char>& block, unsigned int width, unsigned int height,
                      unsigned int channels) {
    mStorage.swap(block);
    mPixels = mStorage.empty() ? nullptr : mStorage.data();
    mWidth = width;
    mHeight = height;
    mChannels = channels;
}

void ImageData::Widen() {
    const size_t count = static_cast<size_t>(mWidth) * mHeight;
    PixelBlock wide = TakePixels(count * 4, false);
    if (count != 0) {
        AddAlpha(mPixels, count, wide.data());
    }
    FreePixels(mStorage);
    Adopt(wide, mWidth, mHeight, 4);
}

void ImageData::CleanAllocatedMemory() {
    FreePixels(mStorage);
    mPixels = nullptr;
    mWidth = 0;
    mHeight = 0;
    mChannels = 4;
}

// The imports keep each element's low 8 bits, as the Color constructors' arguments would.
void ImageData::LoadImageDataRGBA(const std::vector<unsigned int>& pixels) {
    const size_t count = static_cast<size_t>(mHeight) * mWidth;
    if (pixels.size() != count * 4) {
        throw std::runtime_error("Array data size doesn't match image dimension.");
    }
    const unsigned int* in = pixels.data();
    Color* out = reinterpret_cast<Color*>(mPixels);
    for (size_t i = 0; i < count; ++i, in += 4) {
        out[i] = Color(static_cast<uint8_t>(in[0]), static_cast<uint8_t>(in[1]),
                         static_cast<uint8_t>(in[2]), static_cast<uint8_t>(in[3]));
    }
}

void ImageData::LoadImageDataRGB(const std::vector<unsigned int>& pixels) {
    const size_t count = static_cast<size_t>(mHeight) * mWidth;
    if (pixels.size() != count * 3) {
        throw std::runtime_error("Array data size doesn't match image dimension.");
    }
    const unsigned int* in = pixels.data();
    Color* out = reinterpret_cast<Color*>(mPixels);
    for (size_t i = 0; i < count; ++i, in += 3) {
        out[i] = Color(static_cast<uint8_t>(in[0]), static_cast<uint8_t>(in[1]),
                         static_cast<uint8_t>(in[2]));
    }
}

bool ImageData::LoadTexturePngFile(const char* filename) {
    CleanAllocatedMemory();
    return DecodePng(filename, nullptr, 0);
}

bool ImageData::LoadTextureJpegFile(const char* filename) {
    CleanAllocatedMemory();
    // Greyscale and CMYK files leave the image empty.
    bool colour = false;
    return DecodeJpeg(filename, nullptr, 0, colour) && colour;
}

bool ImageData::DecodePng(const char* filename, const unsigned char* memory, size_t memorySize) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const int begun = filename != nullptr
                          ? png_image_begin_read_from_file(&image, filename)
                          : png_image_begin_read_from_memory(&image, memory, memorySize);
    if (begun == 0) {
        return false;
    }
    PixelBlock pixels;
    const auto allocate = [&pixels](size_t byteCount) -> unsigned char* {
        pixels = TakePixels(byteCount, true);
        return pixels.empty() ? nullptr : pixels.data();
    };
    if (!FinishPngReadInto(image, allocate)) {
        FreePixels(pixels);
        return false;
    }
    CleanAllocatedMemory();
    Adopt(pixels, image.width, image.height, 4);
    return true;
}

bool ImageData::DecodeJpeg(const char* filename, const unsigned char* memory, size_t memorySize,
                           bool& colour) {
    jpeg_decompress_struct cinfo;
    JpegIntoStorage target;
    unsigned int width = 0;
    unsigned int height = 0;
    bool decoded = false;
    if (filename != nullptr) {
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(filename, "rb"), &std::fclose);
        if (!file) {
            std::cout << "File can not be open." << std::endl;
            return false;
        }
        decoded = DecodeJpegInto(&cinfo, SetJpegFileSource, file.get(), 0, width, height, target);
    } else {
        decoded = DecodeJpegInto(&cinfo, SetJpegMemorySource, memory, memorySize, width, height,
                                 target);
    }
    colour = target.colour;
    if (!decoded || !colour) {
        return decoded;
    }
    CleanAllocatedMemory();
    Adopt(target.pixels, width, height, 3);
    return true;
}

} // namespace lorvane
