#pragma once

#include "image_data.h"

#include <boost/filesystem/path.hpp>

namespace lorvane::bench {

// Bands and a checker that differ by seed, so sampling reads varied texels and no two textures
// are alike.
ImageData PatternTexture(unsigned size, unsigned seed);

// A project below `root` with the built-in shaders from `shaders`, the textures the built-in
// materials name (256 x 256 patterns of seeds 0 to 2, "test_cube_color" being seed 1) and the
// model "cube" (each side its own cell of a 3 x 2 texture, as the sample lays it out); returns
// the folder to run from. The next free seed is kCubeProjectSeeds.
boost::filesystem::path MakeCubeProject(const boost::filesystem::path& root,
                                        const boost::filesystem::path& shaders);
constexpr unsigned kCubeProjectSeeds = 3;

} // namespace lorvane::bench
