#pragma once

#include "image_data.h"

#include <map>
#include <utility>

namespace lorvane {

// Packs images keyed by character into one atlas on a uniform grid: every cell is as large as
// the largest image in each direction, the grid is roughly square in pixels, and cells are
// filled row by row in ascending character order on opaque black.
class TextureAtlasMaker {
public:
    explicit TextureAtlasMaker(std::map<char, ImageData> images);

    // Builds the atlas into texAtlasImage and inserts each character's cell position (top-left
    // pixel) into texAtlasData; characters already present keep their position. Returns false,
    // touching neither output, when there is nothing to pack (no images, or no image with both
    // a width and a height).
    bool CreateTextureAtlas(std::map<char, std::pair<unsigned int, unsigned int>>& texAtlasData,
                            ImageData& texAtlasImage);

protected:
    void FindCellDimensions(unsigned int& outputWidth, unsigned int& outputHeight);
    // Both 0 when the cells have no area.
    void CalculateGridDimensions(unsigned int& outputNumberOfColumns,
                                 unsigned int& outputNumberOfRows);

    static const Color sDefaultPaletteBackgroundColor;

    std::map<char, ImageData> mImageCollection;

private:
    TextureAtlasMaker(const TextureAtlasMaker&) = delete;
    TextureAtlasMaker& operator=(const TextureAtlasMaker&) = delete;
};

} // namespace lorvane
