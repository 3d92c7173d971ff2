#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lorvane {

namespace detail {
class ImagePixelAccess;
}

// One 8-bit RGBA pixel; alpha 255 is opaque.
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 255;

    Color() = default;
    Color(uint8_t r, uint8_t g, uint8_t b);
    Color(uint8_t r, uint8_t g, uint8_t b, uint8_t a);

    bool operator==(const Color& other) const;
};

// The widest and tallest image the decoders accept: the 2D image limit of common Vulkan devices.
// Larger files fail to decode before anything of their size is allocated.
inline constexpr unsigned int kMaxDecodedImageDimension = 16384;

// A CPU-side RGBA image. Pixel (x, y) has x to the right and y downwards from the top-left
// corner; every array it imports or exports is row-major, top row first, channels R, G, B (, A).
class ImageData {
public:
    ImageData();
    // Every pixel opaque black.
    ImageData(unsigned int width, unsigned int height);
    // Decodes a PNG or JPEG file whose name ends in "png" or "jpg". Throws when the path is not
    // a regular file or the extension is another; a file that cannot be decoded gives an empty
    // image.
    explicit ImageData(std::string path);
    // Decodes the bytes of a PNG or JPEG file; throws when they are neither or do not decode.
    explicit ImageData(const std::vector<unsigned char>& fileBytes);
    // pixels holds width * height * 4 channel values (low 8 bits used), RGBA; throws otherwise.
    ImageData(unsigned int width, unsigned int height, const std::vector<unsigned int>& pixels);
    ImageData(const ImageData& other);
    ImageData& operator=(const ImageData& other);
    // Moves hand the storage over; the source is left empty.
    ImageData(ImageData&& other) noexcept;
    ImageData& operator=(ImageData&& other) noexcept;
    ~ImageData();

    unsigned int GetWidth() const { return mWidth; }
    unsigned int GetHeight() const { return mHeight; }

    void Fill(Color color);
    // Positions outside the image are ignored.
    void SetPixel(unsigned int x, unsigned int y, Color color);
    // Throws std::runtime_error for positions outside the image.
    const Color GetPixel(unsigned int x, unsigned int y) const;

    // Overwrites toImage with fromImage's pixels (alpha included, no blending) from (x, y) on,
    // clipped to toImage.
    static void DrawImageOnImageAtPos(unsigned int x, unsigned int y, ImageData& toImage,
                                      ImageData& fromImage);

    std::vector<unsigned char> GetImageDataRGBA() const;
    std::vector<unsigned char> GetImageDataRGB() const;
    // The same pixels handed over: moved out without a copy when the storage already has that
    // layout (an RGBA export of a decoded PNG, an RGB export of a decoded colour JPEG), converted
    // once otherwise. The image is left empty (width and height 0).
    std::vector<unsigned char> TakeImageDataRGBA();
    std::vector<unsigned char> TakeImageDataRGB();
    // The pixel payload: width * height * 4.
    size_t GetSizeInBytes() const;

    // Both throw std::runtime_error naming the file when it cannot be created or written.
    void WriteJpegFile(const char* filename);
    void WritePngFile(const char* filename);

private:
    // Uploads write the storage once, straight into staging memory.
    friend class VulkanTextureResources;
    // Library code that fills whole rows (glyph coverage) without a call per pixel.
    friend class detail::ImagePixelAccess;

    // Writes the pixels as GetImageDataRGBA() exports them (GetSizeInBytes() bytes) to out.
    void CopyRGBAPixels(unsigned char* out) const;
    // Storage of four bytes a pixel, laid out as GetImageDataRGBA() exports them; a three-byte
    // image is widened first. Null for an empty image.
    Color* RGBAPixels();
    void AllocateMemory(unsigned int width, unsigned int height);
    void CleanAllocatedMemory();
    void LoadImageDataRGBA(const std::vector<unsigned int>& pixels);
    void LoadImageDataRGB(const std::vector<unsigned int>& pixels);
    bool LoadTexturePngFile(const char* filename);
    bool LoadTextureJpegFile(const char* filename);
    // Storage for callers that then write every pixel themselves; no pixel is set.
    void AllocateUninitialised(unsigned int width, unsigned int height, unsigned int channels = 4);
    // block becomes the storage (block is left with the old one, empty as a rule).
    void Adopt(std::vector<unsigned char>& block, unsigned int width, unsigned int height,
               unsigned int channels);
    // Three-byte storage becomes four-byte storage holding the same pixels.
    void Widen();
    size_t StorageBytes() const;
    // Decode the file, or the memory when filename is null, straight into the storage.
    bool DecodePng(const char* filename, const unsigned char* memory, size_t memorySize);
    // False when the file does not decode; colour false after a greyscale or CMYK file decoded.
    bool DecodeJpeg(const char* filename, const unsigned char* memory, size_t memorySize,
                    bool& colour);

    unsigned int mWidth = 0;
    unsigned int mHeight = 0;
    // Row-major, one allocation: pixel (x, y) starts at byte (y * mWidth + x) * mChannels.
    // Four channels (a Color) as a rule. A decoded colour JPEG keeps libjpeg's three (R, G, B),
    // so that decoding and the RGB export need no more memory or work than libjpeg itself,
    // until a pixel whose alpha is not 255 is written: the image is then widened once. Null
    // when empty. It points into mStorage, which TakeImageData* can hand over as it is.
    unsigned char* mPixels = nullptr;
    std::vector<unsigned char> mStorage;
    unsigned int mChannels = 4;
};

} // namespace lorvane
