#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lorvane::test {

// A model hierarchy as an FBX file holds it: "Model" objects (Null models, no geometry) and
// object links from a child to its parent, the root being id 0.
struct FbxLink {
    FbxLink(uint64_t child, uint64_t parent, std::string type = "OO", std::string property = "")
        : child(child), parent(parent), type(std::move(type)), property(std::move(property)) {}

    uint64_t child;
    uint64_t parent;
    std::string type;
    // Only written for "OP" links.
    std::string property;
};

struct FbxHierarchy {
    std::vector<uint64_t> models;
    std::vector<FbxLink> links;
};

// Models 1..count, each the child of the one before, model 1 under the root.
FbxHierarchy FbxChain(uint64_t count);
// `levels` pairs of models; both models of a level are linked under both of the level above, so
// the node tree doubles at every level.
FbxHierarchy FbxDiamond(uint64_t levels);

// The hierarchy as a minimal ASCII FBX 7.4 file that Assimp imports (a scene without meshes).
// `extra` is text placed after the connections, at the top level.
std::string FbxHierarchyText(const FbxHierarchy& hierarchy, const std::string& extra = "");

// `count` triangle meshes under the root, each skinned to the next one as its bone, so building
// the first builds all the others inside it; with `loop`, the last is skinned to the first.
std::string FbxSkinChainText(uint64_t count, bool loop = false);

// The same as a binary FBX file; version 7500 and later use 64-bit record headers. With
// `extraNesting`, a top-level record "Extra" holds that many record lists, one inside the other.
std::vector<unsigned char> FbxHierarchyBinary(const FbxHierarchy& hierarchy, uint32_t version,
                                              size_t extraNesting = 0);

} // namespace lorvane::test
