#pragma once

// The files a glTF or OBJ model names besides itself (buffers, images, material libraries), and
// whether such a name stays beside the model. Shared by the importer and lorvane-pack.
// Library-private: not installed.

#include <cstddef>
#include <string>
#include <vector>

namespace lorvane::detail {

enum class ModelFormat { Fbx, Glb, Gltf, Obj, Other };

// By the extension, dot included, compared exactly: ".fbx", ".glb", ".gltf", ".obj".
ModelFormat ModelFormatOfExtension(const std::string& extension);

struct ModelReference {
    std::string kind; // "buffer", "image", "shader", "material library"
    std::string name; // as written in the file
};

// The references written in the model's bytes, data: URIs included. Bytes that cannot be read
// as the format give none: the importer reports them itself.
std::vector<ModelReference> ListModelReferences(ModelFormat format, const unsigned char* data,
                                                size_t size);

bool IsDataUri(const std::string& name);

// The path relative to the model's folder a reference stands for, forward slashes, without "."
// or empty components: "./crate.bin" is "crate.bin", "textures\\.\\skin.png" is
// "textures/skin.png".
std::string NeighbourFileName(const std::string& name);

// Why the reference may not be read, or an empty string when it names a file beside the model or
// in a folder below it (or is a data: URI). Percent escapes are decoded before the test.
std::string FindReferenceProblem(const std::string& name);

} // namespace lorvane::detail
