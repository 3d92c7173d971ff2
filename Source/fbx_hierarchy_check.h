#pragma once

// Assimp's FBX reader follows the file's nesting and its model hierarchy by recursion, with no
// guard against loops or depth, and copies a model's whole subtree under every parent it is
// linked to. A file with a model that is its own ancestor, a very deep hierarchy or nesting, or
// chained multiple parents overflows the stack or exhausts memory inside the importer. This check
// reads the file the way Assimp tokenizes it (ASCII or binary) and finds those shapes first.
// Library-private: not installed.

#include <cstddef>
#include <string>

namespace lorvane::detail {

// Why Assimp could not import these FBX bytes safely, or an empty string when it can (bytes that
// are not FBX, or that Assimp refuses with its own error, pass).
std::string FindFbxHierarchyProblem(const unsigned char* data, size_t size);

} // namespace lorvane::detail
