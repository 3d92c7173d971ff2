/*
 * Builds the files a cube application loads from disk. It copies the shaders, writes three 256 x
 * 256 pattern PNGs under the names the built-in materials use, and writes an FBX cube whose sides
 * each map to one cell of a 3 x 2 texture layout. It then creates Binaries/Release and returns
 * that folder. MakeCubeProject calls PatternTexture with seeds 0, 1 and 2, in the order the names
 * are listed.
 */
#include "cube_project.h"

#include "suite.h"

#include "fbx_writer.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdint>
#include <string>

namespace lorvane::bench {

namespace fs = boost::filesystem;

ImageData PatternTexture(unsigned size, unsigned seed) {
    ImageData image(size, size);
    // The checker cell is a sixteenth of the size, but at least 1 px so that small sizes never
    // divide by zero. At 256 px each cell is 16 px.
    const unsigned cell = std::max(1u, size / 16);
    // Only the low 8 bits are kept, so the red band wraps: seed 2 shifts it by 74.
    const auto channel = [](unsigned value) { return static_cast<uint8_t>(value & 0xFFu); };
    for (unsigned y = 0; y < size; ++y) {
        for (unsigned x = 0; x < size; ++x) {
            // Adding the seed flips the checker's parity for odd seeds, so neighbouring seeds swap
            // the dark and light cells.
            const bool dark = ((x / cell + y / cell + seed) & 1u) != 0;
            image.SetPixel(x, y,
                           Color(channel(x * 255 / size + seed * 37), channel(y * 255 / size),
                                 dark ? 40 : 220));
        }
    }
    return image;
}

fs::path MakeCubeProject(const fs::path& root, const fs::path& shaders) {
    CopyFolder(shaders, root / "Content" / "Shaders");
    const fs::path textures = root / "Content" / "Textures";
    fs::create_directories(textures);
    unsigned seed = 0;
    for (const char* name :
         {"PNG_transparency_demonstration_1", "test_cube_color", "D4FontTextureSegoeScript"}) {
        PatternTexture(256, seed++).WritePngFile((textures / (std::string(name) + ".png")).c_str());
    }
    content::CubeFaces faces;
    for (size_t side = 0; side < faces.size(); ++side) {
        // Side i takes column i % 3 and row i / 3. Side 4, for example, spans (1/3, 0.5) to (2/3,
        // 1.0).
        const glm::vec2 origin(static_cast<float>(side % 3) / 3.0f,
                               static_cast<float>(side / 3) / 2.0f);
        faces[side].uvMin = origin;
        faces[side].uvMax = origin + glm::vec2(1.0f / 3.0f, 0.5f);
    }
    content::FbxScene cube;
    cube.meshes.push_back(content::CubeMesh("Cube", faces));
    content::WriteFbx(cube, root / "Content" / "Models" / "cube.fbx");
    fs::create_directories(root / "Binaries" / "Release");
    return root / "Binaries" / "Release";
}

} // namespace lorvane::bench
