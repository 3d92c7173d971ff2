/*
 * Tests the atlas packer through its public CreateTextureAtlas, and through a subclass that
 * republishes them, its two sizing helpers. Images come in a map keyed by char. The expected
 * layout is a grid of equal cells, each as large as the widest width and the tallest height. Cells
 * are filled left to right and row by row in key order, and space no image covers is opaque black.
 * Helpers build solid or distinctly coloured images and compare atlas rectangles pixel by pixel.
 * Each test builds its own maker, so tests share no state.
 */
#include "texture_atlas_maker.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

namespace lorvane {
namespace {

using Positions = std::map<char, std::pair<unsigned int, unsigned int>>;

// The using-declarations make the grid helpers callable from the tests and inherit the map-taking
// constructor, so the subclass is built exactly like the base.
class InspectableAtlasMaker : public TextureAtlasMaker {
public:
    using TextureAtlasMaker::CalculateGridDimensions;
    using TextureAtlasMaker::FindCellDimensions;
    using TextureAtlasMaker::TextureAtlasMaker;
};

// Expected colour of every atlas pixel that no image covers.
const Color kBlack(0, 0, 0, 255);

ImageData Solid(unsigned int width, unsigned int height, Color color) {
    ImageData image(width, height);
    image.Fill(color);
    return image;
}

// Images keyed from first on, each filled with a colour of its own.
std::map<char, ImageData> Collection(unsigned int count, unsigned int width, unsigned int height,
                                     char first = 'a') {
    std::map<char, ImageData> images;
    for (unsigned int i = 0; i < count; ++i) {
        // The red channel is i + 1 cast to uint8_t, so colours stay distinct only while count is
        // below 256.
        images.emplace(static_cast<char>(first + i),
                       Solid(width, height, Color(static_cast<uint8_t>(i + 1), 100, 200, 50)));
    }
    return images;
}

// Checks that the rectangle of image at (x, y) in atlas holds image's pixels.
void ExpectImageAt(const ImageData& atlas, const ImageData& image, unsigned int x, unsigned int y) {
    // ASSERT_EQ returns from this helper at the first mismatching pixel, so one bad region reports
    // one failure rather than one per pixel.
    for (unsigned int dy = 0; dy < image.GetHeight(); ++dy) {
        for (unsigned int dx = 0; dx < image.GetWidth(); ++dx) {
            ASSERT_EQ(atlas.GetPixel(x + dx, y + dy), image.GetPixel(dx, dy))
                << "at " << x + dx << ", " << y + dy;
        }
    }
}

// Checks the half-open rectangle [x0, x1) × [y0, y1); for example, (20, 10, 30, 20) covers the 10
// x 10 empty cell after the fifth image.
void ExpectRegionIs(const ImageData& atlas, unsigned int x0, unsigned int y0, unsigned int x1,
                    unsigned int y1, Color color) {
    for (unsigned int y = y0; y < y1; ++y) {
        for (unsigned int x = x0; x < x1; ++x) {
            ASSERT_EQ(atlas.GetPixel(x, y), color) << "at " << x << ", " << y;
        }
    }
}

TEST(TextureAtlasMakerTest, GridFollowsTheSinglePrecisionRule) {
    struct Case {
        unsigned int count, width, height, columns, rows;
    };
    // Each row holds count, width, height, then the expected columns and rows, matching columns =
    // ceil(sqrt(count·width·height) / width) and rows = ceil(count / columns). For 96 images of 20
    // x 25, sqrt(48000) ≈ 219.1 and / 20 ≈ 10.95, so 11 columns and ceil(96 / 11) = 9 rows. For 4
    // of 10 x 10 the quotient is exactly 2, which must not round up to 3.
    const Case cases[] = {{96, 20, 25, 11, 9}, {96, 8, 16, 14, 7}, {5, 10, 10, 3, 2},
                          {4, 10, 10, 2, 2},   {3, 30, 10, 1, 3},  {1, 9, 7, 1, 1},
                          {1, 7, 9, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        // Keys start at ' ' so that 96 consecutive keys stay within 32 to 127, which is positive
        // even for a signed char.
        InspectableAtlasMaker maker(Collection(c.count, c.width, c.height, ' '));
        unsigned int columns = 0, rows = 0;
        maker.CalculateGridDimensions(columns, rows);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);

        Positions positions;
        ImageData atlas;
        ASSERT_TRUE(maker.CreateTextureAtlas(positions, atlas));
        // The atlas is exactly the grid times the cell, with no padding.
        EXPECT_EQ(atlas.GetWidth(), c.width * c.columns);
        EXPECT_EQ(atlas.GetHeight(), c.height * c.rows);
        EXPECT_EQ(positions.size(), c.count);
    }
}

TEST(TextureAtlasMakerTest, CellIsTheLargestWidthAndHeight) {
    std::map<char, ImageData> images;
    images.emplace('a', ImageData(4, 2));
    images.emplace('b', ImageData(2, 5));
    // A 0 x 0 image counts toward neither maximum.
    images.emplace('c', ImageData(0, 0));
    InspectableAtlasMaker maker(images);
    unsigned int width = 0, height = 0;
    maker.FindCellDimensions(width, height);
    EXPECT_EQ(width, 4u);
    EXPECT_EQ(height, 5u);
}

TEST(TextureAtlasMakerTest, WiderThanTallSingleImageIsTheAtlas) {
    ImageData image(9, 7);
    for (unsigned int y = 0; y < 7; ++y) {
        for (unsigned int x = 0; x < 9; ++x) {
            // Every pixel gets its own colour, alpha included, so any shift or channel swap in the
            // copy shows in the byte comparison. Values stay below 256: x·20 is at most 160 and
            // (x+y)·10 at most 140.
            image.SetPixel(x, y, Color(x * 20, y * 30, 7, (x + y) * 10));
        }
    }
    // For one 9 x 7 image, sqrt(63) / 9 ≈ 0.88 rounds up to 1 column, so the atlas is the image
    // unchanged.
    TextureAtlasMaker maker({{'x', image}});
    Positions positions;
    ImageData atlas;
    ASSERT_TRUE(maker.CreateTextureAtlas(positions, atlas));
    EXPECT_EQ(atlas.GetWidth(), 9u);
    EXPECT_EQ(atlas.GetHeight(), 7u);
    EXPECT_EQ(atlas.GetImageDataRGBA(), image.GetImageDataRGBA());
    EXPECT_EQ(positions, Positions({{'x', {0, 0}}}));
}

// For 7 x 9, sqrt(63) / 7 ≈ 1.13 rounds up to 2 columns, which leaves an empty second cell.
TEST(TextureAtlasMakerTest, TallerThanWideSingleImageGetsTwoColumns) {
    const ImageData image = Solid(7, 9, Color(255, 255, 255, 0));
    TextureAtlasMaker maker({{'x', image}});
    Positions positions;
    ImageData atlas;
    ASSERT_TRUE(maker.CreateTextureAtlas(positions, atlas));
    EXPECT_EQ(atlas.GetWidth(), 14u);
    EXPECT_EQ(atlas.GetHeight(), 9u);
    EXPECT_EQ(positions, Positions({{'x', {0, 0}}}));
    // Transparent pixels overwrite the background; the unused cell stays opaque black.
    ExpectImageAt(atlas, image, 0, 0);
    ExpectRegionIs(atlas, 7, 0, 14, 9, kBlack);
}

TEST(TextureAtlasMakerTest, FiveImagesFillRowByRow) {
    const std::map<char, ImageData> images = Collection(5, 10, 10);
    TextureAtlasMaker maker(images);
    Positions positions;
    ImageData atlas;
    ASSERT_TRUE(maker.CreateTextureAtlas(positions, atlas));
    EXPECT_EQ(atlas.GetWidth(), 30u);
    EXPECT_EQ(atlas.GetHeight(), 20u);
    // With 3 columns, the fourth key 'd' wraps to the start of row two at y = 10.
    const Positions expected = {
        {'a', {0, 0}}, {'b', {10, 0}}, {'c', {20, 0}}, {'d', {0, 10}}, {'e', {10, 10}}};
    EXPECT_EQ(positions, expected);
    for (const auto& entry : expected) {
        SCOPED_TRACE(std::string(1, entry.first));
        ExpectImageAt(atlas, images.at(entry.first), entry.second.first, entry.second.second);
    }
    ExpectRegionIs(atlas, 20, 10, 30, 20, kBlack);
}

TEST(TextureAtlasMakerTest, SmallImagesSitInTheTopLeftOfTheirCell) {
    const ImageData wide = Solid(4, 2, Color(10, 20, 30, 40));
    const ImageData tall = Solid(2, 5, Color(50, 60, 70, 80));
    TextureAtlasMaker maker({{'a', wide}, {'b', tall}});
    Positions positions;
    ImageData atlas;
    ASSERT_TRUE(maker.CreateTextureAtlas(positions, atlas));
    // Cells of 4 x 5; sqrt(40) / 4 rounds up to 2 columns, so one row.
    EXPECT_EQ(atlas.GetWidth(), 8u);
    EXPECT_EQ(atlas.GetHeight(), 5u);
    EXPECT_EQ(positions, Positions({{'a', {0, 0}}, {'b', {4, 0}}}));
    ExpectImageAt(atlas, wide, 0, 0);
    ExpectRegionIs(atlas, 0, 2, 4, 5, kBlack);
    ExpectImageAt(atlas, tall, 4, 0);
    ExpectRegionIs(atlas, 6, 0, 8, 5, kBlack);
}

// Relies on char being signed: 0x80 is then -128, and the map orders it before 'a' and 'b'. The
// red channel marks which image lands where.
TEST(TextureAtlasMakerTest, KeysArePlacedInAscendingSignedOrder) {
    std::map<char, ImageData> images;
    images.emplace('b', Solid(3, 3, Color(2, 0, 0)));
    images.emplace('a', Solid(3, 3, Color(1, 0, 0)));
    images.emplace(static_cast<char>(0x80), Solid(3, 3, Color(3, 0, 0)));
    TextureAtlasMaker maker(images);
    Positions positions;
    ImageData atlas;
    ASSERT_TRUE(maker.CreateTextureAtlas(positions, atlas));
    // 3 of 3 x 3: 2 columns, 2 rows. -128 sorts before 'a'.
    EXPECT_EQ(positions,
              Positions({{static_cast<char>(0x80), {0, 0}}, {'a', {3, 0}}, {'b', {0, 3}}}));
    EXPECT_EQ(atlas.GetPixel(0, 0), Color(3, 0, 0));
    EXPECT_EQ(atlas.GetPixel(3, 0), Color(1, 0, 0));
    EXPECT_EQ(atlas.GetPixel(0, 3), Color(2, 0, 0));
}

TEST(TextureAtlasMakerTest, ExistingPositionsAreKept) {
    TextureAtlasMaker maker(Collection(2, 4, 4));
    // 'a' already has a position and 'z' has no image; neither may be overwritten or removed.
    Positions positions = {{'a', {99, 98}}, {'z', {1, 2}}};
    ImageData atlas;
    ASSERT_TRUE(maker.CreateTextureAtlas(positions, atlas));
    // 'b' still gets the second cell at (4, 0), so the grid is laid out over all images whatever
    // positions already exist.
    EXPECT_EQ(positions, Positions({{'a', {99, 98}}, {'b', {4, 0}}, {'z', {1, 2}}}));
}

// Covers an empty map and maps whose images all have zero width or zero height, so that the cell
// has no area.
TEST(TextureAtlasMakerTest, NothingToPackLeavesTheOutputsAlone) {
    struct Case {
        const char* name;
        std::map<char, ImageData> images;
    };
    std::map<char, ImageData> zeroWidth;
    zeroWidth.emplace('a', ImageData(0, 0));
    zeroWidth.emplace('b', ImageData(0, 6));
    std::map<char, ImageData> zeroHeight;
    zeroHeight.emplace('a', ImageData(5, 0));
    const Case cases[] = {{"empty collection", {}},
                          {"zero-width images", zeroWidth},
                          {"zero-height images", zeroHeight}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InspectableAtlasMaker maker(c.images);
        unsigned int columns = 7, rows = 7;
        maker.CalculateGridDimensions(columns, rows);
        // The grid of an empty collection is left unchecked; only zero-sized images must give 0 x
        // 0.
        if (!c.images.empty()) {
            EXPECT_EQ(columns, 0u);
            EXPECT_EQ(rows, 0u);
        }
        Positions positions = {{'q', {1, 1}}};
        ImageData atlas = Solid(2, 2, Color(9, 9, 9, 9));
        // A false return must leave both outputs exactly as they were passed in, neither cleared
        // nor resized.
        EXPECT_FALSE(maker.CreateTextureAtlas(positions, atlas));
        EXPECT_EQ(positions, Positions({{'q', {1, 1}}}));
        EXPECT_EQ(atlas.GetImageDataRGBA(), Solid(2, 2, Color(9, 9, 9, 9)).GetImageDataRGBA());
    }
}

} // namespace
} // namespace lorvane
