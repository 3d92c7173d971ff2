#pragma once

// Assimp 5.2's glTF and OBJ readers trust some of a file's structure: its JSON reader recurses
// once per nesting level, and the glTF importer follows what the file claims. Files with such
// shapes are found here before the importer reads them.
// Library-private: not installed.

#include "model_references.h"

#include <cstddef>
#include <string>

namespace lorvane::detail {

// Why Assimp could not import these bytes safely as the format, or an empty string when it can
// (bytes it refuses with its own error pass).
std::string FindGltfObjStructureProblem(ModelFormat format, const unsigned char* data,
                                        size_t size);

} // namespace lorvane::detail
