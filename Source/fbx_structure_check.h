#pragma once

// Assimp 5.2's FBX reader trusts a file's structure: it follows nesting, the model hierarchy and
// the objects one object builds by recursion without a loop or depth guard, copies a model's
// subtree under every parent it is linked to, and reads some counts, lengths and lists without
// checking them. Such files overflow the stack, exhaust memory or read through bad pointers inside
// the importer. This check reads the file the way Assimp tokenizes it (ASCII or binary) and finds
// those shapes first.
// Library-private: not installed.

#include <cstddef>
#include <string>

namespace lorvane::detail {

// Why Assimp could not import these FBX bytes safely, or an empty string when it can (bytes that
// are not FBX, or that Assimp refuses with its own error, pass).
std::string FindFbxStructureProblem(const unsigned char* data, size_t size);

} // namespace lorvane::detail
