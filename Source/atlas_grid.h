#pragma once

// The uniform-grid packing behind TextureAtlasMaker, over images the caller keeps: TextRenderer
// packs its glyph images without handing a copy of them to an atlas maker. Not installed.

#include "image_data.h"

#include <map>
#include <utility>

namespace lorvane::detail {

// The largest width and the largest height among the images.
void GridCellSize(const std::map<char, ImageData>& images, unsigned int& width,
                  unsigned int& height);
// Both 0 when the cells have no area.
void GridDimensions(const std::map<char, ImageData>& images, unsigned int& columns,
                    unsigned int& rows);
// TextureAtlasMaker::CreateTextureAtlas over these images (only read; not const because
// DrawImageOnImageAtPos takes its source so).
bool PackOnGrid(std::map<char, ImageData>& images,
                std::map<char, std::pair<unsigned int, unsigned int>>& texAtlasData,
                ImageData& texAtlasImage);

} // namespace lorvane::detail
