#include "image_data.h"

#include "image_fixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lorvane {
namespace {

using Bytes = std::vector<unsigned char>;

void ExpectRuntimeError(const std::function<void()>& action, const std::string& message) {
    EXPECT_EQ(test::RuntimeErrorMessage(action), message);
}

TEST(ColorTest, ConstructorsAndComparison) {
    EXPECT_EQ(Color(), Color(0, 0, 0, 255));
    EXPECT_EQ(Color(1, 2, 3), Color(1, 2, 3, 255));
    const Color c(10, 20, 30, 40);
    EXPECT_EQ(c.r, 10);
    EXPECT_EQ(c.g, 20);
    EXPECT_EQ(c.b, 30);
    EXPECT_EQ(c.a, 40);
    EXPECT_FALSE(c == Color(10, 20, 30, 41));
    EXPECT_FALSE(c == Color(11, 20, 30, 40));
}

TEST(ImageDataTest, EmptyImageHasNoPixels) {
    const ImageData empty;
    EXPECT_EQ(empty.GetWidth(), 0u);
    EXPECT_EQ(empty.GetHeight(), 0u);
    EXPECT_EQ(empty.GetSizeInBytes(), 0u);
    EXPECT_TRUE(empty.GetImageDataRGBA().empty());
    EXPECT_TRUE(empty.GetImageDataRGB().empty());

    const ImageData copy(empty);
    EXPECT_EQ(copy.GetWidth(), 0u);
    ImageData assigned(3, 3);
    assigned = empty;
    EXPECT_EQ(assigned.GetWidth(), 0u);
    EXPECT_EQ(assigned.GetHeight(), 0u);
    EXPECT_TRUE(assigned.GetImageDataRGBA().empty());
}

TEST(ImageDataTest, SizedImageIsOpaqueBlack) {
    const ImageData image(3, 2);
    EXPECT_EQ(image.GetSizeInBytes(), 24u);
    EXPECT_EQ(image.GetImageDataRGBA(), Bytes({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                               0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(ImageDataTest, SizeInBytesUses64BitArithmetic) {
    // 70000 x 70000 x 4 does not fit in 32 bits; no pixels are touched to compute it.
    const ImageData narrow(1, 70000);
    EXPECT_EQ(narrow.GetSizeInBytes(), 280000u);
    ImageData wide(70000, 1);
    EXPECT_EQ(wide.GetSizeInBytes(), 280000u);
}

TEST(ImageDataTest, FillExportsRowMajorRGBAAndRGB) {
    ImageData image(3, 2);
    image.Fill(Color(1, 2, 3, 4));
    Bytes rgba, rgb;
    for (int i = 0; i < 6; ++i) {
        rgba.insert(rgba.end(), {1, 2, 3, 4});
        rgb.insert(rgb.end(), {1, 2, 3});
    }
    EXPECT_EQ(image.GetImageDataRGBA(), rgba);
    EXPECT_EQ(image.GetImageDataRGB(), rgb);
}

TEST(ImageDataTest, SetPixelAddressesColumnAndRow) {
    struct Case {
        const char* name;
        unsigned int x, y;
        size_t firstByte;
    };
    const Case cases[] = {{"second pixel of the top row", 1, 0, 4},
                          {"first pixel of the second row", 0, 1, 12},
                          {"last pixel", 2, 1, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageData image(3, 2);
        image.SetPixel(c.x, c.y, Color(9, 8, 7, 6));
        const Bytes rgba = image.GetImageDataRGBA();
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const Bytes pixel(rgba.begin() + i, rgba.begin() + i + 4);
            EXPECT_EQ(pixel, i == c.firstByte ? Bytes({9, 8, 7, 6}) : Bytes({0, 0, 0, 255}));
        }
        EXPECT_EQ(image.GetPixel(c.x, c.y), Color(9, 8, 7, 6));
    }
}

TEST(ImageDataTest, OutOfRangeAccess) {
    ImageData image(3, 2);
    const Bytes before = image.GetImageDataRGBA();
    image.SetPixel(3, 0, Color(1, 1, 1, 1));
    image.SetPixel(0, 2, Color(1, 1, 1, 1));
    EXPECT_EQ(image.GetImageDataRGBA(), before);
    ExpectRuntimeError([&] { image.GetPixel(3, 0); }, "Inapropriate access to data");
    ExpectRuntimeError([&] { image.GetPixel(0, 2); }, "Inapropriate access to data");
    ExpectRuntimeError([] { ImageData().GetPixel(0, 0); }, "Inapropriate access to data");
}

TEST(ImageDataTest, PackedArrayConstructorKeepsLow8Bits) {
    const ImageData image(2, 1, {10, 20, 30, 40, 300, 0, 0, 255});
    EXPECT_EQ(image.GetPixel(0, 0), Color(10, 20, 30, 40));
    EXPECT_EQ(image.GetPixel(1, 0), Color(44, 0, 0, 255));
    ExpectRuntimeError(
        [] {
            ImageData(2, 1, {1, 2, 3, 4, 5, 6, 7});
        },
        "Array data size doesn't match image dimension.");
    ExpectRuntimeError([] { ImageData(2, 1, {}); },
                       "Array data size doesn't match image dimension.");
}

// Sizes that are not multiples of anything the implementation might walk the image by.
TEST(ImageDataTest, ImportAndExportAgreeWithPixelAccess) {
    std::mt19937 random(7);
    for (const auto& size : {std::pair<unsigned, unsigned>{37, 5}, {1, 19}, {19, 1}, {64, 33}}) {
        const unsigned w = size.first, h = size.second;
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        std::vector<unsigned int> values(static_cast<size_t>(w) * h * 4);
        for (unsigned int& v : values) {
            v = random() % 1024;
        }
        const ImageData image(w, h, values);
        const Bytes rgba = image.GetImageDataRGBA();
        const Bytes rgb = image.GetImageDataRGB();
        ASSERT_EQ(rgba.size(), values.size());
        ASSERT_EQ(rgb.size(), values.size() / 4 * 3);
        for (unsigned y = 0; y < h; ++y) {
            for (unsigned x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                const Color c = image.GetPixel(x, y);
                const Color expected(values[i * 4] & 0xFF, values[i * 4 + 1] & 0xFF,
                                     values[i * 4 + 2] & 0xFF, values[i * 4 + 3] & 0xFF);
                ASSERT_EQ(c, expected) << x << ", " << y;
                ASSERT_EQ(rgba[i * 4 + 3], c.a);
                ASSERT_EQ(rgb[i * 3], c.r);
                ASSERT_EQ(rgb[i * 3 + 2], c.b);
            }
        }
    }
}

TEST(ImageDataTest, CopiesAreDeep) {
    ImageData original(2, 2);
    original.Fill(Color(5, 5, 5, 5));
    ImageData copy(original);
    copy.SetPixel(0, 0, Color(1, 2, 3, 4));
    EXPECT_EQ(original.GetPixel(0, 0), Color(5, 5, 5, 5));

    ImageData assigned(5, 3);
    assigned = original;
    EXPECT_EQ(assigned.GetWidth(), 2u);
    EXPECT_EQ(assigned.GetHeight(), 2u);
    EXPECT_EQ(assigned.GetImageDataRGBA(), original.GetImageDataRGBA());
    assigned.SetPixel(1, 1, Color(0, 0, 0, 0));
    EXPECT_EQ(original.GetPixel(1, 1), Color(5, 5, 5, 5));

    ImageData& self = original;
    original = self;
    EXPECT_EQ(original.GetWidth(), 2u);
    EXPECT_EQ(original.GetPixel(1, 1), Color(5, 5, 5, 5));
}

TEST(ImageDataTest, MovesHandOverTheStorage) {
    ImageData source(3, 2);
    source.Fill(Color(1, 2, 3, 4));
    const std::vector<unsigned char> pixels = source.GetImageDataRGBA();
    ImageData moved(std::move(source));
    EXPECT_EQ(moved.GetImageDataRGBA(), pixels);
    EXPECT_EQ(source.GetWidth(), 0u); // NOLINT(bugprone-use-after-move): documented state
    EXPECT_EQ(source.GetSizeInBytes(), 0u);

    ImageData target(5, 5);
    target = std::move(moved);
    EXPECT_EQ(target.GetWidth(), 3u);
    EXPECT_EQ(target.GetImageDataRGBA(), pixels);
    EXPECT_EQ(moved.GetWidth(), 0u);
    EXPECT_EQ(moved.GetHeight(), 0u);
}

TEST(ImageDataTest, PasteClipsAndOverwrites) {
    ImageData from(4, 4);
    for (unsigned y = 0; y < 4; ++y) {
        for (unsigned x = 0; x < 4; ++x) {
            from.SetPixel(x, y, Color(x, y, 100, 200));
        }
    }
    ImageData to(5, 5);
    to.Fill(Color(9, 9, 9, 255));
    ImageData::DrawImageOnImageAtPos(2, 2, to, from);
    for (unsigned y = 0; y < 5; ++y) {
        for (unsigned x = 0; x < 5; ++x) {
            const Color expected =
                x >= 2 && y >= 2 ? Color(x - 2, y - 2, 100, 200) : Color(9, 9, 9, 255);
            EXPECT_EQ(to.GetPixel(x, y), expected) << x << ", " << y;
        }
    }

    const Bytes before = to.GetImageDataRGBA();
    ImageData::DrawImageOnImageAtPos(5, 0, to, from);
    ImageData::DrawImageOnImageAtPos(0, 5, to, from);
    EXPECT_EQ(to.GetImageDataRGBA(), before);

    // No blending: fully transparent pixels replace opaque ones.
    ImageData clear(2, 1);
    clear.Fill(Color(0, 0, 0, 0));
    ImageData::DrawImageOnImageAtPos(0, 0, to, clear);
    EXPECT_EQ(to.GetPixel(0, 0), Color(0, 0, 0, 0));
    EXPECT_EQ(to.GetPixel(1, 0), Color(0, 0, 0, 0));
    EXPECT_EQ(to.GetPixel(2, 0), Color(9, 9, 9, 255));
}

TEST(ImageDataTest, PasteOntoItselfCopiesRowByRow) {
    // Earlier writes are read by later ones, as a row-by-row pixel copy does.
    ImageData image(3, 2);
    image.SetPixel(0, 0, Color(1, 0, 0));
    image.SetPixel(1, 0, Color(2, 0, 0));
    image.SetPixel(2, 0, Color(3, 0, 0));
    ImageData::DrawImageOnImageAtPos(1, 1, image, image);
    EXPECT_EQ(image.GetPixel(1, 1), Color(1, 0, 0));
    EXPECT_EQ(image.GetPixel(2, 1), Color(2, 0, 0));
    ImageData::DrawImageOnImageAtPos(1, 0, image, image);
    EXPECT_EQ(image.GetPixel(1, 0), Color(1, 0, 0));
    EXPECT_EQ(image.GetPixel(2, 0), Color(1, 0, 0));
    EXPECT_EQ(image.GetPixel(1, 1), Color());
    EXPECT_EQ(image.GetPixel(2, 1), Color());
}

} // namespace
} // namespace lorvane
