#pragma once

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

namespace lorvane::content {

// The textures the engine's built-in materials sample, and what the sample program shows,
// by the names the engine looks them up under.
inline const char* const kTransparencyTexture = "PNG_transparency_demonstration_1";
inline const char* const kCubeTexture = "test_cube_color";
inline const char* const kGlyphAtlasTexture = "D4FontTextureSegoeScript";
// The sample's own texture lies in a sub-folder, as a game's textures grow into them.
inline const char* const kTextLineTexture = "Sample/LorvaneTextLine";
inline const char* const kCubeModel = "Cube";
inline const char* const kPanelModel = "Panel";
// Written as glTF (Pyramid.gltf and its buffer Pyramid.bin) rather than FBX.
inline const char* const kPyramidModel = "Pyramid";
// The texture the pyramid's own material names, written beside it.
inline const char* const kPyramidTexture = "PyramidSkin.png";

// The text written into kTextLineTexture.
inline const char* const kTextLine = "LORVANE ENGINE";

// Writes <contentFolder>/Textures/<texture>.png and <contentFolder>/Models/<model>.fbx (.gltf
// and .bin for the pyramid) for every name above, creating the folders; glyphs come from fontFile. Returns the written files.
// Throws std::runtime_error (or a filesystem error) when something cannot be made or written.
std::vector<boost::filesystem::path>
WriteBuiltInContent(const boost::filesystem::path& contentFolder, const std::string& fontFile);

} // namespace lorvane::content
