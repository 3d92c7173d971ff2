#include "gltf_structure_check.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace lorvane::detail {

namespace {

using json = nlohmann::json;

// The JSON reader recurses once per array or object level; real files nest a dozen deep.
constexpr size_t kMaxJsonNesting = 256;
// The importer reads and converts the node tree by recursion, one level per generation.
constexpr size_t kMaxNodeDepth = 1024;
// The importer makes one scene node per link from a parent, so nodes shared by several parents
// are copied under each; real scenes share little.
constexpr uint64_t kMinNodeAllowance = 4096;
constexpr uint64_t kNodeAllowancePerNode = 4;

constexpr uint32_t kGlbMagic = 0x46546C67; // "glTF"
constexpr size_t kGlbHeaderSize = 12;
constexpr size_t kGlbChunkHeaderSize = 8;

uint32_t ReadLittleEndian32(const unsigned char* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Brackets inside strings do not count; an unbalanced text is the reader's to refuse.
std::string FindJsonNestingProblem(const unsigned char* data, size_t size) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = data[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonNesting) {
                return "its JSON nests deeper than " + std::to_string(kMaxJsonNesting) +
                       " levels, which would overflow the importer's stack";
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return {};
}

// glTF 2 lists nodes in an array and names children by index; glTF 1 keeps them in an object
// and names children by id. Both become lists of child indices here; links to absent nodes
// are the importer's to refuse.
std::vector<std::vector<size_t>> NodeChildren(const json& document) {
    std::vector<std::vector<size_t>> children;
    const auto nodes = document.find("nodes");
    if (nodes == document.end()) {
        return children;
    }
    if (nodes->is_array()) {
        children.resize(nodes->size());
        for (size_t i = 0; i < nodes->size(); ++i) {
            const json& node = (*nodes)[i];
            const auto links = node.is_object() ? node.find("children") : node.end();
            if (links == node.end() || !links->is_array()) {
                continue;
            }
            for (const json& link : *links) {
                if (link.is_number_unsigned() && link.get<uint64_t>() < nodes->size()) {
                    children[i].push_back(static_cast<size_t>(link.get<uint64_t>()));
                }
            }
        }
    } else if (nodes->is_object()) {
        std::vector<std::string> ids;
        for (const auto& item : nodes->items()) {
            ids.push_back(item.key());
        }
        std::sort(ids.begin(), ids.end());
        children.resize(ids.size());
        for (const auto& item : nodes->items()) {
            const size_t index = static_cast<size_t>(
                std::lower_bound(ids.begin(), ids.end(), item.key()) - ids.begin());
            const auto links =
                item.value().is_object() ? item.value().find("children") : item.value().end();
            if (links != item.value().end() && links->is_array()) {
                for (const json& link : *links) {
                    if (!link.is_string()) {
                        continue;
                    }
                    const auto found =
                        std::lower_bound(ids.begin(), ids.end(), link.get<std::string>());
                    if (found != ids.end() && *found == link.get<std::string>()) {
                        children[index].push_back(static_cast<size_t>(found - ids.begin()));
                    }
                }
            }
        }
    }
    return children;
}

// Walks the node graph without recursion: loops, depth, and how many scene nodes the importer
// would make from it (each node once per path to it).
std::string FindNodeProblem(const json& document) {
    const std::vector<std::vector<size_t>> children = NodeChildren(document);
    const size_t count = children.size();
    const uint64_t allowance = std::max(kMinNodeAllowance, kNodeAllowancePerNode * count);
    enum class State : unsigned char { Unvisited, Open, Done };
    std::vector<State> state(count, State::Unvisited);
    // Nodes in the subtree (with repeats) and its depth, saturated past the limits.
    std::vector<uint64_t> expanded(count, 0);
    std::vector<size_t> depth(count, 0);
    struct Frame {
        size_t node;
        size_t next;
    };
    std::vector<Frame> stack;
    for (size_t root = 0; root < count; ++root) {
        if (state[root] != State::Unvisited) {
            continue;
        }
        stack.push_back({root, 0});
        state[root] = State::Open;
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < children[frame.node].size()) {
                const size_t child = children[frame.node][frame.next++];
                if (state[child] == State::Open) {
                    return "glTF node " + std::to_string(child) +
                           " is its own ancestor (its children lead back to it), which the "
                           "importer would follow without end";
                }
                if (state[child] == State::Unvisited) {
                    if (stack.size() >= kMaxNodeDepth) {
                        return "its node hierarchy is deeper than " +
                               std::to_string(kMaxNodeDepth) +
                               " levels, which would overflow the importer's stack";
                    }
                    state[child] = State::Open;
                    stack.push_back({child, 0});
                }
                continue;
            }
            uint64_t total = 1;
            size_t deepest = 0;
            for (const size_t child : children[frame.node]) {
                total = std::min(total + expanded[child], allowance + 1);
                deepest = std::max(deepest, depth[child] + 1);
            }
            if (deepest >= kMaxNodeDepth) {
                return "its node hierarchy is deeper than " + std::to_string(kMaxNodeDepth) +
                       " levels, which would overflow the importer's stack";
            }
            if (total > allowance) {
                return "its nodes, linked under several parents, would make more than " +
                       std::to_string(allowance) +
                       " scene nodes (the importer copies a node under every parent)";
            }
            expanded[frame.node] = total;
            depth[frame.node] = deepest;
            state[frame.node] = State::Done;
            stack.pop_back();
        }
    }
    return {};
}

std::string FindGltfProblem(const unsigned char* data, size_t size) {
    std::string problem = FindJsonNestingProblem(data, size);
    if (!problem.empty()) {
        return problem;
    }
    const json document = json::parse(data, data + size, nullptr, false, true);
    if (!document.is_object()) {
        return {};
    }
    return FindNodeProblem(document);
}

// The JSON chunk as the importer finds it; other chunk shapes are refused by the importer.
std::string FindGlbProblem(const unsigned char* data, size_t size) {
    if (size < kGlbHeaderSize + kGlbChunkHeaderSize || ReadLittleEndian32(data) != kGlbMagic) {
        return {};
    }
    const size_t chunkLength = ReadLittleEndian32(data + kGlbHeaderSize);
    const size_t chunkStart = kGlbHeaderSize + kGlbChunkHeaderSize;
    const size_t available = size - chunkStart;
    return FindGltfProblem(data + chunkStart, chunkLength < available ? chunkLength : available);
}

} // namespace

std::string FindGltfObjStructureProblem(ModelFormat format, const unsigned char* data,
                                        size_t size) {
    switch (format) {
    case ModelFormat::Gltf:
        return FindGltfProblem(data, size);
    case ModelFormat::Glb:
        return FindGlbProblem(data, size);
    default:
        return {};
    }
}

} // namespace lorvane::detail
