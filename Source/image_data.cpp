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

// Pixel storage of a few MiB and up is, with glibc's default tuning, mapped afresh for every
// image and given back on release, so each new image pays one page fault per 4 KiB before a
// pixel is written; on this kind of virtual machine that costs more than copying the pixels.
// The last such block released is kept for the next image of about its size: decoding one
// texture after another reuses the same pages. At most one block, of at most kLargestSpare bytes,
// is held.
constexpr size_t kSmallestSpare = size_t{1} << 20;
constexpr size_t kLargestSpare = size_t{64} << 20;

struct SpareBlock {
    std::mutex mutex;
    void* block = nullptr;
    size_t bytes = 0;
};

SpareBlock& Spare() {
    // Never destroyed: images released during static destruction may still reach it.
    static SpareBlock* spare = new SpareBlock;
    return *spare;
}

// Storage for `bytes` bytes of pixels, not set; null when `nothrow` and memory is short.
Color* TakePixels(size_t bytes, bool nothrow) {
    if (bytes >= kSmallestSpare && bytes <= kLargestSpare) {
        SpareBlock& spare = Spare();
        const std::lock_guard<std::mutex> lock(spare.mutex);
        // Only a block that the request fills at least half of, so little is left idle.
        if (spare.block != nullptr && spare.bytes >= bytes && spare.bytes / 2 <= bytes) {
            void* block = spare.block;
            spare.block = nullptr;
            spare.bytes = 0;
            return static_cast<Color*>(block);
        }
    }
    void* block = nothrow ? ::operator new(bytes, std::nothrow) : ::operator new(bytes);
    return static_cast<Color*>(block);
}

// Releases storage taken with TakePixels for `bytes` bytes (its size when taken fresh, or the
// spare block's).
void FreePixels(Color* pixels, size_t bytes) {
    if (pixels == nullptr) {
        return;
    }
    void* old = pixels;
    if (bytes >= kSmallestSpare && bytes <= kLargestSpare) {
        SpareBlock& spare = Spare();
        const std::lock_guard<std::mutex> lock(spare.mutex);
        std::swap(old, spare.block);
        spare.bytes = bytes;
    }
    ::operator delete(old);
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

// Decodes colour JPEGs as RGBA straight into the image's storage (libjpeg-turbo fills alpha
// with 255). Greyscale and CMYK files decode with libjpeg's defaults into one scratch row, so
// their warnings and errors stay those of a whole decode, and are then refused.
struct JpegIntoStorage {
    Color* pixels = nullptr;
    JSAMPROW scratch = nullptr;
    size_t rowBytes = 0;
    size_t height = 0;
    bool colour = false;

    void Configure(j_decompress_ptr cinfo) {
        colour = cinfo->out_color_space == JCS_RGB;
        if (colour) {
            cinfo->out_color_space = JCS_EXT_RGBA;
        }
    }
    bool Start(j_decompress_ptr cinfo) {
        if (!colour) {
            scratch = (*cinfo->mem->alloc_sarray)(
                reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                cinfo->output_width * static_cast<JDIMENSION>(cinfo->output_components), 1)[0];
            return true;
        }
        rowBytes = static_cast<size_t>(cinfo->output_width) * sizeof(Color);
        height = cinfo->output_height;
        pixels = TakePixels(rowBytes * cinfo->output_height, true);
        return pixels != nullptr || rowBytes * cinfo->output_height == 0;
    }
    JSAMPROW Row(j_decompress_ptr, JDIMENSION y) {
        return colour ? reinterpret_cast<JSAMPROW>(pixels) + y * rowBytes : scratch;
    }
    void RowDone(JDIMENSION) {}
    // Only called with the output size known, so rowBytes is the taken size.
    void Abandon() {
        FreePixels(pixels, rowBytes * height);
        pixels = nullptr;
    }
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
    boost::system::error_code error;
    const fs::path filePath(path);
    if (!fs::exists(filePath, error) || !fs::is_regular_file(filePath, error)) {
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
    AllocateUninitialised(other.mWidth, other.mHeight);
    std::copy_n(other.mData, static_cast<size_t>(mWidth) * mHeight, mData);
}

ImageData& ImageData::operator=(const ImageData& other) {
    if (this == &other) {
        return *this;
    }
    CleanAllocatedMemory();
    AllocateUninitialised(other.mWidth, other.mHeight);
    std::copy_n(other.mData, static_cast<size_t>(mWidth) * mHeight, mData);
    return *this;
}

ImageData::ImageData(ImageData&& other) noexcept
    : mWidth(other.mWidth), mHeight(other.mHeight), mData(other.mData) {
    other.mWidth = 0;
    other.mHeight = 0;
    other.mData = nullptr;
}

ImageData& ImageData::operator=(ImageData&& other) noexcept {
    if (this != &other) {
        CleanAllocatedMemory();
        std::swap(mWidth, other.mWidth);
        std::swap(mHeight, other.mHeight);
        std::swap(mData, other.mData);
    }
    return *this;
}

ImageData::~ImageData() {
    CleanAllocatedMemory();
}

void ImageData::Fill(Color color) {
    std::fill_n(mData, static_cast<size_t>(mWidth) * mHeight, color);
}

void ImageData::SetPixel(unsigned int x, unsigned int y, Color color) {
    if (x < mWidth && y < mHeight) {
        mData[static_cast<size_t>(y) * mWidth + x] = color;
    }
}

const Color ImageData::GetPixel(unsigned int x, unsigned int y) const {
    if (x >= mWidth || y >= mHeight) {
        throw std::runtime_error("Inapropriate access to data");
    }
    return mData[static_cast<size_t>(y) * mWidth + x];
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
    // Distinct images: each clipped row is one contiguous copy.
    for (unsigned int deltaY = 0; deltaY < rows; ++deltaY) {
        const Color* source = fromImage.mData + static_cast<size_t>(deltaY) * fromImage.mWidth;
        std::copy_n(source, columns,
                    toImage.mData + static_cast<size_t>(y + deltaY) * toImage.mWidth + x);
    }
}

std::vector<unsigned char> ImageData::GetImageDataRGBA() const {
    // A Color is exactly the four bytes R, G, B, A of the export, and the storage is row-major:
    // the export is one copy.
    static_assert(sizeof(Color) == 4 && offsetof(Color, r) == 0 && offsetof(Color, a) == 3,
                  "Color must be laid out as RGBA bytes");
    const unsigned char* bytes = GetRGBAPixels();
    return std::vector<unsigned char>(bytes, bytes + GetSizeInBytes());
}

const unsigned char* ImageData::GetRGBAPixels() const {
    return reinterpret_cast<const unsigned char*>(mData);
}

std::vector<unsigned char> ImageData::GetImageDataRGB() const {
    const size_t count = static_cast<size_t>(mWidth) * mHeight;
    std::vector<unsigned char> bytes(count * 3);
    DropAlpha(GetRGBAPixels(), count, bytes.data());
    return bytes;
}

size_t ImageData::GetSizeInBytes() const {
    return static_cast<size_t>(mWidth) * mHeight * 4;
}

void ImageData::WriteJpegFile(const char* filename) {
    SaveTextureFileJpeg(*this, filename);
}

void ImageData::WritePngFile(const char* filename) {
    SaveTextureFilePng(*this, filename);
}

void ImageData::AllocateMemory(unsigned int width, unsigned int height) {
    AllocateUninitialised(width, height);
    std::fill_n(mData, static_cast<size_t>(width) * height, Color());
}

void ImageData::AllocateUninitialised(unsigned int width, unsigned int height) {
    const size_t count = static_cast<size_t>(width) * height;
    if (count != 0) {
        mData = TakePixels(count * sizeof(Color), false);
    }
    mWidth = width;
    mHeight = height;
}

void ImageData::CleanAllocatedMemory() {
    FreePixels(mData, GetSizeInBytes());
    mData = nullptr;
    mWidth = 0;
    mHeight = 0;
}

// The imports keep each element's low 8 bits, as the Color constructors' arguments would.
void ImageData::LoadImageDataRGBA(const std::vector<unsigned int>& pixels) {
    const size_t count = static_cast<size_t>(mHeight) * mWidth;
    if (pixels.size() != count * 4) {
        throw std::runtime_error("Array data size doesn't match image dimension.");
    }
    const unsigned int* in = pixels.data();
    for (size_t i = 0; i < count; ++i, in += 4) {
        mData[i] = Color(static_cast<uint8_t>(in[0]), static_cast<uint8_t>(in[1]),
                         static_cast<uint8_t>(in[2]), static_cast<uint8_t>(in[3]));
    }
}

void ImageData::LoadImageDataRGB(const std::vector<unsigned int>& pixels) {
    const size_t count = static_cast<size_t>(mHeight) * mWidth;
    if (pixels.size() != count * 3) {
        throw std::runtime_error("Array data size doesn't match image dimension.");
    }
    const unsigned int* in = pixels.data();
    for (size_t i = 0; i < count; ++i, in += 3) {
        mData[i] = Color(static_cast<uint8_t>(in[0]), static_cast<uint8_t>(in[1]),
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
    Color* pixels = nullptr;
    size_t pixelBytes = 0;
    const auto allocate = [&pixels, &pixelBytes](size_t byteCount) {
        pixels = TakePixels(byteCount, true);
        pixelBytes = byteCount;
        return reinterpret_cast<png_byte*>(pixels);
    };
    if (!FinishPngReadInto(image, allocate)) {
        FreePixels(pixels, pixelBytes);
        return false;
    }
    CleanAllocatedMemory();
    mData = pixels;
    mWidth = image.width;
    mHeight = image.height;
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
    mData = target.pixels;
    mWidth = width;
    mHeight = height;
    return true;
}

} // namespace lorvane
