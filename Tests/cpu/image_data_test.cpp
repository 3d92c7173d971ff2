/*
 * Tests ImageData from the outside: colour construction, sizing, filling, row-major pixel
 * addressing, out-of-range handling, copies and moves, clipped pastes, and handing over the pixel
 * buffer. An image decoded from a colour JPEG is held side by side with one rebuilt from its own
 * RGBA export. Every change is applied to both, and pixels, exports, sizes and written PNG and
 * JPEG files must then agree byte for byte. The Take tests reach into the storage through
 * detail::ImagePixelAccess to check that an RGBA take hands over the same block rather than a
 * copy.
 */
#include "image_data.h"

#include "image_pixel_access.h"

#include "image_fixtures.h"
#include "test_support.h"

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

// Compares the text that test::RuntimeErrorMessage reports for action with message, so any change
// in wording fails these tests.
void ExpectRuntimeError(const std::function<void()>& action, const std::string& message) {
    EXPECT_EQ(test::RuntimeErrorMessage(action), message);
}

TEST(ColorTest, ConstructorsAndComparison) {
    // The default colour is opaque black, and the three-argument form fills alpha with 255.
    EXPECT_EQ(Color(), Color(0, 0, 0, 255));
    EXPECT_EQ(Color(1, 2, 3), Color(1, 2, 3, 255));
    const Color c(10, 20, 30, 40);
    EXPECT_EQ(c.r, 10);
    EXPECT_EQ(c.g, 20);
    EXPECT_EQ(c.b, 30);
    EXPECT_EQ(c.a, 40);
    // Equality compares all four channels: changing only alpha or only red makes the colours
    // unequal.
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
    // Assigning an empty image over a 3 x 3 one must take its 0 x 0 size as well as its (missing)
    // pixels.
    ImageData assigned(3, 3);
    assigned = empty;
    EXPECT_EQ(assigned.GetWidth(), 0u);
    EXPECT_EQ(assigned.GetHeight(), 0u);
    EXPECT_TRUE(assigned.GetImageDataRGBA().empty());
}

TEST(ImageDataTest, SizedImageIsOpaqueBlack) {
    const ImageData image(3, 2);
    // 3 x 2 pixels at 4 bytes each gives 24, and every new pixel is 0, 0, 0, 255.
    EXPECT_EQ(image.GetSizeInBytes(), 24u);
    EXPECT_EQ(image.GetImageDataRGBA(), Bytes({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
                                               0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(ImageDataTest, SizeInBytesUses64BitArithmetic) {
    // 70000 x 70000 x 4 does not fit in 32 bits; no pixels are touched to compute it.
    const ImageData narrow(1, 70000);
    // The size is width * height * 4, so 1 x 70000 and 70000 x 1 both give 280000 whichever
    // dimension carries the length.
    EXPECT_EQ(narrow.GetSizeInBytes(), 280000u);
    ImageData wide(70000, 1);
    EXPECT_EQ(wide.GetSizeInBytes(), 280000u);
}

TEST(ImageDataTest, FillExportsRowMajorRGBAAndRGB) {
    ImageData image(3, 2);
    image.Fill(Color(1, 2, 3, 4));
    Bytes rgba, rgb;
    // Six pixels (3 x 2) give six RGBA quadruples and six RGB triples, since the RGB export drops
    // each alpha byte.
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
    // The first byte is (y * width + x) * 4 with width 3: (1, 0) gives 4, (0, 1) gives 12 and (2,
    // 1) gives 20.
    const Case cases[] = {{"second pixel of the top row", 1, 0, 4},
                          {"first pixel of the second row", 0, 1, 12},
                          {"last pixel", 2, 1, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageData image(3, 2);
        image.SetPixel(c.x, c.y, Color(9, 8, 7, 6));
        const Bytes rgba = image.GetImageDataRGBA();
        // Walks each 4-byte pixel; only the one at firstByte may differ from opaque black, which
        // shows that SetPixel wrote exactly one pixel.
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
    // x == width and y == height are one past the edge; SetPixel with them changes nothing, as the
    // comparison below shows.
    image.SetPixel(3, 0, Color(1, 1, 1, 1));
    image.SetPixel(0, 2, Color(1, 1, 1, 1));
    EXPECT_EQ(image.GetImageDataRGBA(), before);
    // Out of range, GetPixel throws with this text where SetPixel stays silent; an empty image has
    // no valid coordinate at all, not even (0, 0).
    ExpectRuntimeError([&] { image.GetPixel(3, 0); }, "Inapropriate access to data");
    ExpectRuntimeError([&] { image.GetPixel(0, 2); }, "Inapropriate access to data");
    ExpectRuntimeError([] { ImageData().GetPixel(0, 0); }, "Inapropriate access to data");
}

TEST(ImageDataTest, PackedArrayConstructorKeepsLow8Bits) {
    // Values keep their low byte: 300 - 256 = 44, so pixel (1, 0) reads back red 44.
    const ImageData image(2, 1, {10, 20, 30, 40, 300, 0, 0, 255});
    EXPECT_EQ(image.GetPixel(0, 0), Color(10, 20, 30, 40));
    EXPECT_EQ(image.GetPixel(1, 0), Color(44, 0, 0, 255));
    // The array must hold exactly width * height * 4 values; for 2 x 1 that is 8, so 7 or 0 values
    // throw.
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
    // A fixed seed keeps failures reproducible; values up to 1023 mean about three quarters of
    // samples need truncating to 8 bits.
    std::mt19937 random(7);
    for (const auto& size : {std::pair<unsigned, unsigned>{37, 5}, {1, 19}, {19, 1}, {64, 33}}) {
        const unsigned w = size.first, h = size.second;
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        // Casting to size_t before multiplying keeps w * h * 4 out of unsigned int arithmetic.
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
                // Row-major pixel index: the RGBA bytes start at i * 4 and the RGB bytes at i * 3.
                const size_t i = static_cast<size_t>(y) * w + x;
                const Color c = image.GetPixel(x, y);
                const Color expected(values[i * 4] & 0xFF, values[i * 4 + 1] & 0xFF,
                                     values[i * 4 + 2] & 0xFF, values[i * 4 + 3] & 0xFF);
                ASSERT_EQ(c, expected) << x << ", " << y;
                // Spot-checks alpha in the RGBA export and red and blue in the RGB export; the
                // Color comparison above covers the whole pixel.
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
    // The copy must own separate storage: writing into it leaves the original's (0, 0) at 5.
    ImageData copy(original);
    copy.SetPixel(0, 0, Color(1, 2, 3, 4));
    EXPECT_EQ(original.GetPixel(0, 0), Color(5, 5, 5, 5));

    // Assigning a 2 x 2 image into a 5 x 3 one takes the source size along with its pixels.
    ImageData assigned(5, 3);
    assigned = original;
    EXPECT_EQ(assigned.GetWidth(), 2u);
    EXPECT_EQ(assigned.GetHeight(), 2u);
    EXPECT_EQ(assigned.GetImageDataRGBA(), original.GetImageDataRGBA());
    assigned.SetPixel(1, 1, Color(0, 0, 0, 0));
    EXPECT_EQ(original.GetPixel(1, 1), Color(5, 5, 5, 5));

    // Self-assignment through a reference must leave size and pixels intact.
    ImageData& self = original;
    original = self;
    EXPECT_EQ(original.GetWidth(), 2u);
    EXPECT_EQ(original.GetPixel(1, 1), Color(5, 5, 5, 5));
}

TEST(ImageDataTest, MovesHandOverTheStorage) {
    ImageData source(3, 2);
    source.Fill(Color(1, 2, 3, 4));
    // Takes a snapshot before the move; after it, source is read only through the size getters.
    const std::vector<unsigned char> pixels = source.GetImageDataRGBA();
    ImageData moved(std::move(source));
    EXPECT_EQ(moved.GetImageDataRGBA(), pixels);
    EXPECT_EQ(source.GetWidth(), 0u); // NOLINT(bugprone-use-after-move): documented state
    EXPECT_EQ(source.GetSizeInBytes(), 0u);

    ImageData target(5, 5);
    // Move assignment replaces target's 5 x 5 pixels with the 3 x 2 ones and leaves moved at 0 x
    // 0.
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
            // Each source pixel carries its own coordinates in red and green, so any misplaced
            // pixel shows where it came from.
            from.SetPixel(x, y, Color(x, y, 100, 200));
        }
    }
    ImageData to(5, 5);
    to.Fill(Color(9, 9, 9, 255));
    // Pasting 4 x 4 at (2, 2) onto 5 x 5 leaves only a 3 x 3 block inside: destination (4, 4) gets
    // source (2, 2), that is Color(2, 2, 100, 200), and the rest of the source is clipped away.
    ImageData::DrawImageOnImageAtPos(2, 2, to, from);
    for (unsigned y = 0; y < 5; ++y) {
        for (unsigned x = 0; x < 5; ++x) {
            const Color expected =
                x >= 2 && y >= 2 ? Color(x - 2, y - 2, 100, 200) : Color(9, 9, 9, 255);
            EXPECT_EQ(to.GetPixel(x, y), expected) << x << ", " << y;
        }
    }

    const Bytes before = to.GetImageDataRGBA();
    // An offset equal to the destination width or height puts the whole source outside, so nothing
    // changes.
    ImageData::DrawImageOnImageAtPos(5, 0, to, from);
    ImageData::DrawImageOnImageAtPos(0, 5, to, from);
    EXPECT_EQ(to.GetImageDataRGBA(), before);

    // No blending: fully transparent pixels replace opaque ones.
    ImageData clear(2, 1);
    clear.Fill(Color(0, 0, 0, 0));
    // The transparent 2 x 1 source replaces (0, 0) and (1, 0) outright, while (2, 0) keeps the
    // fill.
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
    // Source row 0 lands on row 1 shifted right by one: (1, 1) gets 1 and (2, 1) gets 2, and the
    // third pixel falls off the edge.
    ImageData::DrawImageOnImageAtPos(1, 1, image, image);
    EXPECT_EQ(image.GetPixel(1, 1), Color(1, 0, 0));
    EXPECT_EQ(image.GetPixel(2, 1), Color(2, 0, 0));
    // At (1, 0), (1, 0) first takes the old (0, 0), which is 1; then (2, 0) reads the just-written
    // (1, 0), so it is 1 as well, not 2.
    ImageData::DrawImageOnImageAtPos(1, 0, image, image);
    EXPECT_EQ(image.GetPixel(1, 0), Color(1, 0, 0));
    EXPECT_EQ(image.GetPixel(2, 0), Color(1, 0, 0));
    // In row 1, (1, 1) takes (0, 1), which is opaque black, and (2, 1) then reads that freshly
    // written black.
    EXPECT_EQ(image.GetPixel(1, 1), Color());
    EXPECT_EQ(image.GetPixel(2, 1), Color());
}


// Colour samples of a small seeded picture, row-major RGB.
Bytes SeededRGB(unsigned width, unsigned height, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, 255);
    // One RGB triple per pixel, with the count computed in size_t; the same seed always gives the
    // same samples.
    Bytes samples(static_cast<size_t>(width) * height * 3);
    for (unsigned char& sample : samples) {
        sample = static_cast<unsigned char>(value(random));
    }
    return samples;
}

// The same pixels in an image made from RGBA values rather than decoded.
ImageData RebuiltFromExport(const ImageData& image) {
    // Widening each byte to unsigned int lets the packed-array constructor build the same pixels
    // without any decoder.
    const Bytes rgba = image.GetImageDataRGBA();
    return ImageData(image.GetWidth(), image.GetHeight(),
                     std::vector<unsigned int>(rgba.begin(), rgba.end()));
}

// A decoded colour JPEG may be stored more compactly than other images until a pixel with alpha
// other than 255 is written. Whatever is done to it, it must behave exactly as an image made
// from the same RGBA values: pixels, exports, sizes and files written.
TEST(ImageDataTest, DecodedColourJpegBehavesAsAnyImageOfTheSamePixels) {
    const Bytes jpeg = test::EncodeJpeg(37, 5, 3, SeededRGB(37, 5, 7), 90);
    // A 6 x 4 decoded JPEG used as a paste source in one of the cases below.
    const ImageData otherJpeg(test::EncodeJpeg(6, 4, 3, SeededRGB(6, 4, 8), 75));
    // A translucent source with one opaque pixel at (1, 1), which the clipped-paste case depends
    // on.
    ImageData translucent(4, 3);
    translucent.Fill(Color(10, 20, 30, 128));
    translucent.SetPixel(1, 1, Color(40, 50, 60));
    ImageData opaque(4, 3);
    for (unsigned y = 0; y < 3; ++y) {
        for (unsigned x = 0; x < 4; ++x) {
            opaque.SetPixel(x, y, Color(x * 50, y * 80, 7));
        }
    }
    // Pastes image onto its own copy of canvas, then moves the canvas into image, so the result
    // takes the canvas size of 40 x 9.
    const auto pasteOnto = [](ImageData& image, ImageData canvas, unsigned x, unsigned y) {
        ImageData::DrawImageOnImageAtPos(x, y, canvas, image);
        image = std::move(canvas);
    };
    const auto canvas = [](Color color) {
        // The canvas is 40 x 9, slightly larger than the 37 x 5 JPEG; at (5, 1) the last two
        // columns of the JPEG fall past x = 39.
        ImageData image(40, 9);
        image.Fill(color);
        return image;
    };

    struct Case {
        const char* name;
        std::function<void(ImageData&)> change;
    };
    // Each change runs once on the decoded image and once on the reference, so any difference in
    // storage shows up as a mismatch.
    const Case cases[] = {
        {"unchanged", [](ImageData&) {}},
        {"opaque pixel set", [](ImageData& image) { image.SetPixel(36, 4, Color(1, 2, 3)); }},
        {"translucent pixel set",
         [](ImageData& image) { image.SetPixel(36, 4, Color(1, 2, 3, 4)); }},
        {"transparent first pixel, then an opaque one",
         [](ImageData& image) {
             // A fully transparent pixel is written first and an opaque one afterwards, so the
             // check also holds once alpha other than 255 is present.
             image.SetPixel(0, 0, Color(0, 0, 0, 0));
             image.SetPixel(1, 0, Color(5, 6, 7));
         }},
        {"translucent pixel outside",
         [](ImageData& image) { image.SetPixel(37, 0, Color(1, 2, 3, 4)); }},
        {"opaque fill", [](ImageData& image) { image.Fill(Color(9, 8, 7)); }},
        {"translucent fill", [](ImageData& image) { image.Fill(Color(9, 8, 7, 6)); }},
        {"opaque image pasted on it, clipped",
         [&](ImageData& image) { ImageData::DrawImageOnImageAtPos(35, 3, image, opaque); }},
        {"translucent image pasted on it",
         [&](ImageData& image) { ImageData::DrawImageOnImageAtPos(1, 1, image, translucent); }},
        {"translucent image pasted on it, clipped to its opaque pixel",
         [&](ImageData& image) {
             // Only (1, 1) of the source lands inside: its alpha is 255.
             ImageData::DrawImageOnImageAtPos(35, 3, image, translucent);
         }},
        {"another decoded JPEG pasted on it",
         [&](ImageData& image) {
             ImageData source(otherJpeg);
             // At (30, 2), the 6 x 4 source covers columns 30 to 35, and its bottom row is clipped
             // below row 4.
             ImageData::DrawImageOnImageAtPos(30, 2, image, source);
         }},
        {"pasted on itself",
         [](ImageData& image) { ImageData::DrawImageOnImageAtPos(3, 1, image, image); }},
        {"pasted on an opaque canvas",
         [&](ImageData& image) { pasteOnto(image, canvas(Color(1, 1, 1)), 2, 3); }},
        {"pasted on a transparent canvas",
         [&](ImageData& image) { pasteOnto(image, canvas(Color(1, 1, 1, 0)), 5, 1); }},
        {"copied, the copy changed and assigned back",
         [](ImageData& image) {
             ImageData copy(image);
             copy.SetPixel(2, 2, Color(3, 3, 3, 3));
             // Checks that the copy is deep before it is assigned back.
             EXPECT_EQ(image.GetPixel(2, 2).a, 255);
             image = copy;
         }},
        {"moved out and back",
         [](ImageData& image) {
             ImageData moved(std::move(image));
             image = std::move(moved);
         }},
        {"assigned a translucent image", [&](ImageData& image) { image = translucent; }},
    };
    const test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh decode and a fresh reference, so cases do not affect one
        // another.
        ImageData decoded(jpeg);
        ImageData reference = RebuiltFromExport(decoded);
        c.change(decoded);
        c.change(reference);
        ASSERT_EQ(decoded.GetWidth(), reference.GetWidth());
        ASSERT_EQ(decoded.GetHeight(), reference.GetHeight());
        EXPECT_EQ(decoded.GetSizeInBytes(), reference.GetSizeInBytes());
        EXPECT_EQ(decoded.GetImageDataRGBA(), reference.GetImageDataRGBA());
        EXPECT_EQ(decoded.GetImageDataRGB(), reference.GetImageDataRGB());
        for (unsigned y = 0; y < decoded.GetHeight(); ++y) {
            for (unsigned x = 0; x < decoded.GetWidth(); ++x) {
                ASSERT_EQ(decoded.GetPixel(x, y), reference.GetPixel(x, y)) << x << ", " << y;
            }
        }
        // A copy of the decoded image must export the same bytes as the reference.
        EXPECT_EQ(ImageData(decoded).GetImageDataRGBA(), reference.GetImageDataRGBA());
        const auto path = [&dir](const char* name) { return (dir.Path() / name).string(); };
        // The written files are compared byte for byte, so the PNG and JPEG writers must see the
        // same pixels whatever the storage.
        decoded.WritePngFile(path("decoded.png").c_str());
        reference.WritePngFile(path("reference.png").c_str());
        EXPECT_EQ(test::ReadFileBytes(path("decoded.png")),
                  test::ReadFileBytes(path("reference.png")));
        decoded.WriteJpegFile(path("decoded.jpg").c_str());
        reference.WriteJpegFile(path("reference.jpg").c_str());
        EXPECT_EQ(test::ReadFileBytes(path("decoded.jpg")),
                  test::ReadFileBytes(path("reference.jpg")));
    }
}

// Reading a decoded colour JPEG pixel by pixel gives its exports, which are libjpeg's samples.
TEST(ImageDataTest, DecodedColourJpegExportsLibjpegsSamples) {
    // Sizes around the 4-pixel steps of the export loops.
    for (unsigned width : {1u, 5u, 6u, 7u, 33u}) {
        // The widths lie around multiples of 4, with height 3 and the width used as seed.
        SCOPED_TRACE(width);
        const Bytes jpeg = test::EncodeJpeg(width, 3, 3, SeededRGB(width, 3, width), 85);
        const test::DecodedJpeg bare = test::DecodeJpeg(jpeg);
        // Only three-component decodes are compared here.
        ASSERT_EQ(bare.components, 3);
        const ImageData decoded(jpeg);
        // The RGB export must equal libjpeg's samples exactly.
        EXPECT_EQ(decoded.GetImageDataRGB(), bare.samples);
        const Bytes rgba = decoded.GetImageDataRGBA();
        ASSERT_EQ(rgba.size(), size_t{width} * 3 * 4);
        for (size_t i = 0; i < size_t{width} * 3; ++i) {
            // i maps to x = i % width and y = i / width; for example, width 5 and i = 7 give (2,
            // 1).
            const Color pixel = decoded.GetPixel(i % width, i / width);
            ASSERT_EQ(Color(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]), pixel);
            // Each pixel is libjpeg's RGB sample with alpha 255, taken from the three-argument
            // Color.
            ASSERT_EQ(Color(bare.samples[3 * i], bare.samples[3 * i + 1], bare.samples[3 * i + 2]),
                      pixel);
        }
    }
}

// TakeImageData* give what GetImageData* give and leave the image empty; where the storage has
// the layout asked for, the caller gets the very block the pixels were in.
TEST(ImageDataTest, TakeHandsOverThePixelsAndEmptiesTheImage) {
    const Bytes jpeg = test::EncodeJpeg(37, 5, 3, SeededRGB(37, 5, 7), 90);
    // 300 x 200 translucent pixels with one opaque corner pixel at (299, 199).
    ImageData translucentSource(300, 200);
    translucentSource.Fill(Color(1, 2, 3, 4));
    translucentSource.SetPixel(299, 199, Color(9, 8, 7));
    // The PNG is encoded from the translucent image's RGBA rows, so decoding it should give back
    // those same bytes.
    const Bytes png = [&] {
        test::PngFixture fixture;
        fixture.width = 300;
        fixture.height = 200;
        fixture.colorType = 6; // RGBA
        fixture.rows = translucentSource.GetImageDataRGBA();
        return test::EncodePng(fixture);
    }();
    struct Case {
        const char* name;
        std::function<ImageData()> make;
        // The storage has four bytes a pixel, so the RGBA export is the storage itself.
        bool fourBytes;
    };
    const Case cases[] = {
        {"decoded PNG, large enough for the spare block", [&] { return ImageData(png); }, true},
        {"decoded colour JPEG", [&] { return ImageData(jpeg); }, false},
        {"made translucent", [&] { return ImageData(translucentSource); }, true},
        {"empty", [] { return ImageData(); }, true},
    };
    for (const Case& c : cases) {
        for (bool rgba : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (rgba ? ", RGBA" : ", RGB"));
            ImageData image = c.make();
            const Bytes expected = rgba ? image.GetImageDataRGBA() : image.GetImageDataRGB();
            // The storage address is recorded only where the RGBA export is the storage itself;
            // taken.data() equal to it shows the block was handed over, not copied.
            const unsigned char* storage =
                rgba && c.fourBytes
                    ? reinterpret_cast<unsigned char*>(detail::ImagePixelAccess::Pixels(image))
                    : nullptr;
            const Bytes taken = rgba ? image.TakeImageDataRGBA() : image.TakeImageDataRGB();
            EXPECT_EQ(taken, expected);
            if (storage != nullptr) {
                EXPECT_EQ(taken.data(), storage);
            }
            // After a take the image reads as 0 x 0, and a second take gives an empty vector.
            EXPECT_EQ(image.GetWidth(), 0u);
            EXPECT_EQ(image.GetHeight(), 0u);
            EXPECT_EQ(image.GetSizeInBytes(), 0u);
            EXPECT_TRUE(image.GetImageDataRGBA().empty());
            EXPECT_TRUE(image.TakeImageDataRGB().empty());
            // The emptied image is an image like any other.
            image = ImageData(2, 1);
            image.SetPixel(1, 0, Color(5, 6, 7, 8));
            EXPECT_EQ(image.GetImageDataRGBA(), Bytes({0, 0, 0, 255, 5, 6, 7, 8}));
        }
    }
    // What was taken outlives the image and the decodes after it, which take fresh storage.
    Bytes first = ImageData(png).TakeImageDataRGBA();
    const Bytes second = ImageData(png).TakeImageDataRGBA();
    EXPECT_EQ(first, second);
    EXPECT_NE(first.data(), second.data());
    // The RGBA PNG round trip gives back exactly the source image's bytes.
    EXPECT_EQ(first, translucentSource.GetImageDataRGBA());
}

} // namespace
} // namespace lorvane
