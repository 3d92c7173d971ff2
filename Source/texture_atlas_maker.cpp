/*
 * Packs a map of character images into one grid atlas and records the top-left pixel where each
 * image landed. The cell size is the largest width and the largest height among the images. The
 * grid is made roughly square from the images' total area, and the images fill cells in key order,
 * row by row. TextureAtlasMaker owns a moved-in map and forwards each call to these helpers.
 */
#include "texture_atlas_maker.h"

#include "atlas_grid.h"
#include "image_pixel_access.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace lorvane {

namespace {

// Opaque black behind and between the cells.
const Color kBackground(0, 0, 0);

} // namespace

namespace detail {

// Width and height are maxima taken separately, so a cell can be wider than any tall image and
// taller than any wide one; an empty map gives 0 by 0.
void GridCellSize(const std::map<char, ImageData>& images, unsigned int& width,
                  unsigned int& height) {
    width = 0;
    height = 0;
    for (const auto& entry : images) {
        width = std::max(width, entry.second.GetWidth());
        height = std::max(height, entry.second.GetHeight());
    }
}

// Columns come from the side of a square holding every cell. For 96 cells of 10 by 20, the area is
// 19200 and its root is about 138.56; divided by 10 and rounded up that is 14 columns, and rows
// are 96 / 14 rounded up, 7, so there are 98 cells for 96 images.
void GridDimensions(const std::map<char, ImageData>& images, unsigned int& columns,
                    unsigned int& rows) {
    unsigned int cellWidth = 0;
    unsigned int cellHeight = 0;
    GridCellSize(images, cellWidth, cellHeight);
    const uint32_t count = static_cast<uint32_t>(images.size());
    columns = 0;
    rows = 0;
    // Zero-width cells would divide by zero below, zero-height ones give no columns to divide by.
    if (cellWidth == 0 || cellHeight == 0 || count == 0) {
        return;
    }
    // Single precision on purpose: the grid of existing atlases depends on its rounding.
    const uint32_t area = cellWidth * cellHeight * count;
    const float root = std::sqrt(static_cast<float>(area));
    const unsigned int gridColumns =
        static_cast<unsigned int>(std::ceil(root / static_cast<float>(cellWidth)));
    if (gridColumns == 0) {
        return; // the 32-bit area wrapped to 0
    }
    columns = gridColumns;
    rows = static_cast<unsigned int>(
        std::ceil(static_cast<float>(count) / static_cast<float>(gridColumns)));
}

// On false neither output is written. Each image is drawn at its cell's top-left, so a smaller
// image leaves background to its right and below it, and the last row can end in empty cells.
bool PackOnGrid(std::map<char, ImageData>& images,
                std::map<char, std::pair<unsigned int, unsigned int>>& texAtlasData,
                ImageData& texAtlasImage) {
    if (images.empty()) {
        return false;
    }
    unsigned int cellWidth = 0;
    unsigned int cellHeight = 0;
    GridCellSize(images, cellWidth, cellHeight);
    unsigned int columns = 0;
    unsigned int rows = 0;
    GridDimensions(images, columns, rows);
    if (columns == 0 || rows == 0) {
        return false;
    }

    // Every pixel is set by the fill, so the storage starts unset.
    ImageData atlas;
    ImagePixelAccess::AllocateUninitialised(atlas, cellWidth * columns, cellHeight * rows);
    atlas.Fill(kBackground);
    std::vector<std::pair<char, std::pair<unsigned int, unsigned int>>> positions;
    positions.reserve(images.size());
    // Key order fixes each image's cell: the first key goes at 0,0, the second at cellWidth,0, and
    // the row wraps after the given number of columns.
    auto image = images.begin();
    for (unsigned int row = 0; row < rows && image != images.end(); ++row) {
        for (unsigned int column = 0; column < columns && image != images.end();
             ++column, ++image) {
            const unsigned int x = column * cellWidth;
            const unsigned int y = row * cellHeight;
            ImageData::DrawImageOnImageAtPos(x, y, atlas, image->second);
            positions.push_back({image->first, {x, y}});
        }
    }
    // A range insert keeps any position already stored under the same key, so a map passed in with
    // entries keeps their old values.
    texAtlasData.insert(positions.begin(), positions.end());
    texAtlasImage = std::move(atlas);
    return true;
}

} // namespace detail

const Color TextureAtlasMaker::sDefaultPaletteBackgroundColor = kBackground;

TextureAtlasMaker::TextureAtlasMaker(std::map<char, ImageData> images)
    : mImageCollection(std::move(images)) {}

bool TextureAtlasMaker::CreateTextureAtlas(
    std::map<char, std::pair<unsigned int, unsigned int>>& texAtlasData, ImageData& texAtlasImage) {
    return detail::PackOnGrid(mImageCollection, texAtlasData, texAtlasImage);
}

void TextureAtlasMaker::FindCellDimensions(unsigned int& outputWidth, unsigned int& outputHeight) {
    detail::GridCellSize(mImageCollection, outputWidth, outputHeight);
}

void TextureAtlasMaker::CalculateGridDimensions(unsigned int& outputNumberOfColumns,
                                                unsigned int& outputNumberOfRows) {
    detail::GridDimensions(mImageCollection, outputNumberOfColumns, outputNumberOfRows);
}

} // namespace lorvane
