#pragma once

#include "fbx_writer.h"

#include <boost/filesystem/path.hpp>

#include <map>
#include <string>
#include <vector>

namespace lorvane::content {

// The same scene descriptions as the FBX writer, as glTF 2.0 and OBJ files. Faces become
// triangle fans (glTF stores triangles only); the first diffuse texture of a material becomes
// its base colour (glTF) or map_Kd (OBJ). UVs are given in file convention (v upwards) and
// stored as each format counts them.

// Bytes of image files a GLB carries inside itself, by the texture path the scene names.
using EmbeddedImages = std::map<std::string, std::vector<unsigned char>>;

// A ".gltf" document whose one buffer is the file `bufferName` beside it; the buffer's bytes
// go to `buffer`. With an empty name the buffer is embedded as a base64 data: URI instead.
std::string GltfText(const FbxScene& scene, const std::string& bufferName,
                     std::vector<unsigned char>& buffer);
// A binary glTF: the document and its buffer in one file. Textures found in `images` are
// embedded; others stay names of files beside it.
std::vector<unsigned char> GlbBytes(const FbxScene& scene, const EmbeddedImages& images = {});
// An OBJ file naming the material library `materialLibrary` (none when empty), and that library.
std::string ObjText(const FbxScene& scene, const std::string& materialLibrary);
std::string MtlText(const FbxScene& scene);

// Each writes the model file and its neighbours (a ".gltf" its "<stem>.bin", an ".obj" its
// "<stem>.mtl") and returns every path written. Throws std::runtime_error when a file cannot
// be written.
std::vector<boost::filesystem::path> WriteGltf(const FbxScene& scene,
                                               const boost::filesystem::path& file);
boost::filesystem::path WriteGlb(const FbxScene& scene, const boost::filesystem::path& file,
                                 const EmbeddedImages& images = {});
std::vector<boost::filesystem::path> WriteObj(const FbxScene& scene,
                                              const boost::filesystem::path& file);

} // namespace lorvane::content
