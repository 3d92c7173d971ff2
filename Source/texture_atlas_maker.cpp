#include "texture_atlas_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace lorvane {

const Color TextureAtlasMaker::sDefaultPaletteBackgroundColor = Color(0, 0, 0);

TextureAtlasMaker::TextureAtlasMaker(std::map<char, ImageData> images)
    : mImageCollection(std::move(images)) {}

bool TextureAtlasMaker::CreateTextureAtlas(
    std::map<char, std::pair<unsigned int, unsigned int>>& texAtlasData, ImageData& texAtlasImage) {
    if (mImageCollection.empty()) {
        return false;
    }
    unsigned int cellWidth = 0;
    unsigned int cellHeight = 0;
    FindCellDimensions(cellWidth, cellHeight);
    unsigned int columns = 0;
    unsigned int rows = 0;
    CalculateGridDimensions(columns, rows);
    if (columns == 0 || rows == 0) {
        return false;
    }

    ImageData atlas(cellWidth * columns, cellHeight * rows);
    atlas.Fill(sDefaultPaletteBackgroundColor);
    std::vector<std::pair<char, std::pair<unsigned int, unsigned int>>> positions;
    positions.reserve(mImageCollection.size());
    auto image = mImageCollection.begin();
    for (unsigned int row = 0; row < rows && image != mImageCollection.end(); ++row) {
        for (unsigned int column = 0; column < columns && image != mImageCollection.end();
             ++column, ++image) {
            const unsigned int x = column * cellWidth;
            const unsigned int y = row * cellHeight;
            ImageData::DrawImageOnImageAtPos(x, y, atlas, image->second);
            positions.push_back({image->first, {x, y}});
        }
    }
    texAtlasData.insert(positions.begin(), positions.end());
    texAtlasImage = std::move(atlas);
    return true;
}

void TextureAtlasMaker::FindCellDimensions(unsigned int& outputWidth, unsigned int& outputHeight) {
    unsigned int width = 0;
    unsigned int height = 0;
    for (const auto& entry : mImageCollection) {
        width = std::max(width, entry.second.GetWidth());
        height = std::max(height, entry.second.GetHeight());
    }
    outputWidth = width;
    outputHeight = height;
}

void TextureAtlasMaker::CalculateGridDimensions(unsigned int& outputNumberOfColumns,
                                                unsigned int& outputNumberOfRows) {
    unsigned int cellWidth = 0;
    unsigned int cellHeight = 0;
    FindCellDimensions(cellWidth, cellHeight);
    const uint32_t count = static_cast<uint32_t>(mImageCollection.size());
    outputNumberOfColumns = 0;
    outputNumberOfRows = 0;
    // Zero-width cells would divide by zero below, zero-height ones give no columns to divide by.
    if (cellWidth == 0 || cellHeight == 0 || count == 0) {
        return;
    }
    // Single precision on purpose: the grid of existing atlases depends on its rounding.
    const uint32_t area = cellWidth * cellHeight * count;
    const float root = std::sqrt(static_cast<float>(area));
    const unsigned int columns =
        static_cast<unsigned int>(std::ceil(root / static_cast<float>(cellWidth)));
    if (columns == 0) {
        return; // the 32-bit area wrapped to 0
    }
    outputNumberOfColumns = columns;
    outputNumberOfRows = static_cast<unsigned int>(
        std::ceil(static_cast<float>(count) / static_cast<float>(columns)));
}

} // namespace lorvane
