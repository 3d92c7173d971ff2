#include "image_data.h"

#include "image_codec_jpeg.h"
#include "image_codec_png.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace lorvane {

namespace {

// Row-major arrays and column-major storage meet in every import and export. Walking the image
// in tiles keeps both sides within a few cache lines and pages at a time.
constexpr unsigned int kTileWidth = 16;
constexpr unsigned int kTileHeight = 64;

// Calls visit(pixel, index) for every pixel, index being the pixel's row-major number.
template <typename Pixel, typename Visit>
void ForEachPixelRowMajor(Pixel* const* columns, unsigned int width, unsigned int height,
                          Visit visit) {
    Pixel* strip[kTileWidth];
    for (unsigned int y0 = 0; y0 < height; y0 += kTileHeight) {
        const unsigned int y1 = std::min(height, y0 + kTileHeight);
        for (unsigned int x0 = 0; x0 < width; x0 += kTileWidth) {
            const unsigned int stripWidth = std::min(width - x0, kTileWidth);
            std::copy(columns + x0, columns + x0 + stripWidth, strip);
            for (unsigned int y = y0; y < y1; ++y) {
                const size_t rowStart = static_cast<size_t>(y) * width + x0;
                for (unsigned int i = 0; i < stripWidth; ++i) {
                    visit(strip[i][y], rowStart + i);
                }
            }
        }
    }
}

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
    std::vector<unsigned int> pixels;
    unsigned int width = 0;
    unsigned int height = 0;
    if (bytes[0] == 0x89 && bytes[1] == 0x50 && bytes[2] == 0x4E && bytes[3] == 0x47) {
        if (!ReadPngFromMemory(bytes, fileBytes.size(), width, height, pixels)) {
            throw std::runtime_error("PNG memory decode failed");
        }
        AllocateMemory(width, height);
        LoadImageDataRGBA(pixels);
    } else if (bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        if (!ReadJpegFromMemory(bytes, fileBytes.size(), width, height, pixels)) {
            throw std::runtime_error("JPEG memory decode failed");
        }
        // A greyscale or CMYK file fails the size check here.
        AllocateMemory(width, height);
        LoadImageDataRGB(pixels);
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
    AllocateMemory(other.mWidth, other.mHeight);
    for (unsigned int x = 0; x < mWidth; ++x) {
        std::copy(other.mData[x], other.mData[x] + mHeight, mData[x]);
    }
}

ImageData& ImageData::operator=(const ImageData& other) {
    if (this == &other) {
        return *this;
    }
    CleanAllocatedMemory();
    AllocateMemory(other.mWidth, other.mHeight);
    for (unsigned int x = 0; x < mWidth; ++x) {
        std::copy(other.mData[x], other.mData[x] + mHeight, mData[x]);
    }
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
    for (unsigned int x = 0; x < mWidth; ++x) {
        std::fill(mData[x], mData[x] + mHeight, color);
    }
}

void ImageData::SetPixel(unsigned int x, unsigned int y, Color color) {
    if (x < mWidth && y < mHeight) {
        mData[x][y] = color;
    }
}

const Color ImageData::GetPixel(unsigned int x, unsigned int y) const {
    if (x >= mWidth || y >= mHeight) {
        throw std::runtime_error("Inapropriate access to data");
    }
    return mData[x][y];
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
                toImage.mData[x + deltaX][y + deltaY] = fromImage.mData[deltaX][deltaY];
            }
        }
        return;
    }
    // Both images are column-major, so each clipped column is one contiguous copy.
    for (unsigned int deltaX = 0; deltaX < columns; ++deltaX) {
        const Color* source = fromImage.mData[deltaX];
        std::copy(source, source + rows, toImage.mData[x + deltaX] + y);
    }
}

std::vector<unsigned char> ImageData::GetImageDataRGBA() const {
    // A Color is exactly the four bytes R, G, B, A of the export.
    static_assert(sizeof(Color) == 4 && offsetof(Color, r) == 0 && offsetof(Color, a) == 3,
                  "Color must be laid out as RGBA bytes");
    std::vector<unsigned char> bytes(GetSizeInBytes());
    unsigned char* out = bytes.data();
    ForEachPixelRowMajor(
        static_cast<const Color* const*>(mData), mWidth, mHeight,
        [out](const Color& c, size_t index) { std::memcpy(out + index * 4, &c, sizeof(Color)); });
    return bytes;
}

std::vector<unsigned char> ImageData::GetImageDataRGB() const {
    std::vector<unsigned char> bytes(static_cast<size_t>(mWidth) * mHeight * 3);
    unsigned char* out = bytes.data();
    ForEachPixelRowMajor(static_cast<const Color* const*>(mData), mWidth, mHeight,
                         [out](const Color& c, size_t index) {
                             unsigned char* p = out + index * 3;
                             p[0] = c.r;
                             p[1] = c.g;
                             p[2] = c.b;
                         });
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
    mWidth = width;
    mHeight = height;
    if (width == 0) {
        return;
    }
    // Zero-initialised, so a partial allocation can be released column by column.
    mData = new Color*[width]();
    try {
        for (unsigned int x = 0; x < width; ++x) {
            mData[x] = new Color[height];
        }
    } catch (...) {
        CleanAllocatedMemory();
        throw;
    }
}

void ImageData::CleanAllocatedMemory() {
    if (mData != nullptr) {
        for (unsigned int x = 0; x < mWidth; ++x) {
            delete[] mData[x];
        }
        delete[] mData;
        mData = nullptr;
    }
    mWidth = 0;
    mHeight = 0;
}

// The imports assign channels directly: the Color constructors are exported and so not inlined
// here, and each element keeps only its low 8 bits as the constructors' arguments would.
void ImageData::LoadImageDataRGBA(const std::vector<unsigned int>& pixels) {
    if (pixels.size() != static_cast<size_t>(mHeight) * mWidth * 4) {
        throw std::runtime_error("Array data size doesn't match image dimension.");
    }
    const unsigned int* in = pixels.data();
    ForEachPixelRowMajor(mData, mWidth, mHeight, [in](Color& c, size_t index) {
        const unsigned int* p = in + index * 4;
        c.r = static_cast<uint8_t>(p[0]);
        c.g = static_cast<uint8_t>(p[1]);
        c.b = static_cast<uint8_t>(p[2]);
        c.a = static_cast<uint8_t>(p[3]);
    });
}

void ImageData::LoadImageDataRGB(const std::vector<unsigned int>& pixels) {
    if (pixels.size() != static_cast<size_t>(mHeight) * mWidth * 3) {
        throw std::runtime_error("Array data size doesn't match image dimension.");
    }
    const unsigned int* in = pixels.data();
    ForEachPixelRowMajor(mData, mWidth, mHeight, [in](Color& c, size_t index) {
        const unsigned int* p = in + index * 3;
        c.r = static_cast<uint8_t>(p[0]);
        c.g = static_cast<uint8_t>(p[1]);
        c.b = static_cast<uint8_t>(p[2]);
        c.a = 255;
    });
}

bool ImageData::LoadTexturePngFile(const char* filename) {
    CleanAllocatedMemory();
    unsigned int width = 0;
    unsigned int height = 0;
    std::vector<unsigned int> pixels;
    if (!ReadPngFile(filename, width, height, pixels) ||
        pixels.size() != static_cast<size_t>(width) * height * 4) {
        return false;
    }
    AllocateMemory(width, height);
    LoadImageDataRGBA(pixels);
    return true;
}

bool ImageData::LoadTextureJpegFile(const char* filename) {
    CleanAllocatedMemory();
    unsigned int width = 0;
    unsigned int height = 0;
    std::vector<unsigned int> pixels;
    // Greyscale and CMYK files decode to 1 or 4 values per pixel and leave the image empty.
    if (!ReadJpegFile(filename, width, height, pixels) ||
        pixels.size() != static_cast<size_t>(width) * height * 3) {
        return false;
    }
    AllocateMemory(width, height);
    LoadImageDataRGB(pixels);
    return true;
}

} // namespace lorvane
