#include "fbx_structure_check.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace lorvane::detail {

namespace {

// Assimp spends about 1 KiB of stack per hierarchy level and 0.3 KiB per nesting level; these
// limits keep an 8 MiB stack far from its end while no real file comes near them.
constexpr size_t kMaxNesting = 1024;
constexpr uint32_t kMaxHierarchyDepth = 1024;
// Every link of a model to a parent copies its subtree, so chained double links double the node
// tree at each level. A few nodes per model are allowed, never an explosion.
constexpr uint64_t kNodesPerModel = 4;
constexpr uint64_t kMinNodeBudget = 4096;
// Building one object makes Assimp build the objects it links to first, by recursion of about
// 0.8 KiB of stack per object: a skinned mesh builds its skin, clusters and their bones, a bone
// that is a skinned mesh builds its own, and so on.
constexpr uint64_t kMaxBuildChain = 4096;
// Deflate expands at most about 1032 to 1.
constexpr uint64_t kMaxDeflateRatio = 1032;

// An element's first data tokens are all the checks read (a link's type, ids and property).
constexpr size_t kKeptTokens = 4;

// Assimp stops with a syntax error where this is thrown: nothing after it reaches the converter.
struct Malformed {};

// The bytes as Assimp reads them: a copy with one NUL appended, every read bounded by its length.
class Bytes {
public:
    Bytes(const unsigned char* data, size_t size) : mData(data), mSize(size) {}

    uint64_t Length() const { return uint64_t{mSize} + 1; }
    unsigned char At(uint64_t offset) const { return offset < mSize ? mData[offset] : 0; }
    bool Equals(uint64_t begin, uint64_t end, const char* text) const {
        const size_t length = std::strlen(text);
        if (end - begin != length) {
            return false;
        }
        for (size_t i = 0; i < length; ++i) {
            if (At(begin + i) != static_cast<unsigned char>(text[i])) {
                return false;
            }
        }
        return true;
    }

private:
    const unsigned char* mData;
    size_t mSize;
};

struct Range {
    uint64_t begin = 0;
    uint64_t end = 0;
};

enum class ScopeKind { Other, Objects, Connections, Geometry };

// The object kinds that matter to Assimp's recursion and texture layers.
constexpr unsigned kModel = 1;
constexpr unsigned kGeometry = 2;
constexpr unsigned kDeformer = 4;
constexpr unsigned kTexture = 8;
constexpr unsigned kLayeredTexture = 16;
constexpr unsigned kOtherObject = 32;

// An object link from `source` to `destination`; property links name a property of the
// destination and never make a child node.
struct Link {
    uint64_t source = 0;
    uint64_t destination = 0;
    bool toProperty = false;
};

// Collects what the checks read: the ids and kinds of the objects of the first top-level
// "Objects" scope and the object links of the first top-level "Connections" scope.
class FbxStructure {
public:
    FbxStructure(const Bytes& bytes, bool binary) : mBytes(bytes), mBinary(binary) {}

    // The kind of scope an element of the scope `parent` at `depth` (0: top level) would open;
    // Assimp looks only at the first top-level element of each name.
    ScopeKind Classify(size_t depth, ScopeKind parent, Range key) {
        if (parent == ScopeKind::Objects && mBytes.Equals(key.begin, key.end, "Geometry")) {
            return ScopeKind::Geometry;
        }
        if (depth != 0) {
            return ScopeKind::Other;
        }
        if (!mSeenObjects && mBytes.Equals(key.begin, key.end, "Objects")) {
            mSeenObjects = true;
            return ScopeKind::Objects;
        }
        if (!mSeenConnections && mBytes.Equals(key.begin, key.end, "Connections")) {
            mSeenConnections = true;
            return ScopeKind::Connections;
        }
        return ScopeKind::Other;
    }

    // One element with its first data tokens, in a scope of the given kind.
    void Element(ScopeKind scope, Range key, const Range* tokens, size_t count) {
        if (scope == ScopeKind::Objects && count >= 1) {
            const unsigned kind = KindOf(key);
            uint64_t id = 0;
            if (ParseId(tokens[0], id)) {
                objects.emplace_back(id, kind);
            }
        } else if (scope == ScopeKind::Connections && count >= 3 &&
                   mBytes.Equals(key.begin, key.end, "C")) {
            Connection(tokens, count);
        } else if (scope == ScopeKind::Geometry && count == 0 &&
                   mBytes.Equals(key.begin, key.end, "Layer")) {
            // Assimp reads a layer's index without looking whether there is one.
            throw std::runtime_error("FBX geometry has a \"Layer\" without its index; the file is "
                                     "damaged");
        }
    }

    std::vector<std::pair<uint64_t, unsigned>> objects;
    std::vector<Link> links;

private:
    unsigned KindOf(Range key) const {
        if (mBytes.Equals(key.begin, key.end, "Model")) {
            return kModel;
        }
        if (mBytes.Equals(key.begin, key.end, "Geometry")) {
            return kGeometry;
        }
        if (mBytes.Equals(key.begin, key.end, "Deformer")) {
            return kDeformer;
        }
        if (mBytes.Equals(key.begin, key.end, "Texture")) {
            return kTexture;
        }
        return mBytes.Equals(key.begin, key.end, "LayeredTexture") ? kLayeredTexture
                                                                   : kOtherObject;
    }

    // Assimp skips "PP" links; an "OP" link that names no property is an object link.
    void Connection(const Range* tokens, size_t count) {
        Range type;
        if (!ParseString(tokens[0], type) || mBytes.Equals(type.begin, type.end, "PP")) {
            return;
        }
        Link link;
        if (!ParseId(tokens[1], link.source) || !ParseId(tokens[2], link.destination)) {
            return;
        }
        if (mBytes.Equals(type.begin, type.end, "OP")) {
            Range property;
            if (count < 4 || !ParseString(tokens[3], property)) {
                return;
            }
            link.toProperty = property.end != property.begin;
        }
        links.push_back(link);
    }

    // Binary ids are 64-bit integers; text ids are read digit by digit as Assimp does, leading
    // digits only, and an overflow it notices gives 0.
    bool ParseId(Range token, uint64_t& id) const {
        if (mBinary) {
            if (token.end - token.begin != 9 || mBytes.At(token.begin) != 'L') {
                return false;
            }
            id = 0;
            for (int i = 8; i >= 1; --i) {
                id = (id << 8) | mBytes.At(token.begin + i);
            }
            return true;
        }
        const auto digit = [&](uint64_t at) {
            const unsigned char c = mBytes.At(at);
            return c >= '0' && c <= '9' ? static_cast<int>(c - '0') : -1;
        };
        if (token.begin == token.end || digit(token.begin) < 0) {
            return false;
        }
        uint64_t value = 0;
        for (uint64_t at = token.begin; at != token.end && digit(at) >= 0; ++at) {
            const uint64_t next = value * 10 + static_cast<uint64_t>(digit(at));
            if (next < value) {
                value = 0;
                break;
            }
            value = next;
        }
        id = value;
        return true;
    }

    // The characters of a string token: quoted text, or a binary 'S' record.
    bool ParseString(Range token, Range& text) const {
        if (mBinary) {
            if (token.end - token.begin < 5 || mBytes.At(token.begin) != 'S') {
                return false;
            }
            text = {token.begin + 5, token.end};
            return true;
        }
        if (token.end - token.begin < 2 || mBytes.At(token.begin) != '"' ||
            mBytes.At(token.end - 1) != '"') {
            return false;
        }
        text = {token.begin + 1, token.end - 1};
        return true;
    }

    const Bytes& mBytes;
    bool mBinary;
    bool mSeenObjects = false;
    bool mSeenConnections = false;
};

[[noreturn]] void RefuseNesting() {
    throw std::runtime_error("FBX records are nested deeper than " + std::to_string(kMaxNesting) +
                             " levels; the file is damaged or was not written by an FBX exporter");
}

// Assimp's grouping of text tokens: a key, its data tokens (commas between them), and optionally
// a braced scope of further elements. A close bracket at the top level ends the file.
class AsciiParser {
public:
    explicit AsciiParser(FbxStructure& structure) : mStructure(structure) {}

    bool Done() const { return mDone; }

    void Key(Range key) {
        if (mInElement) {
            Finish();
        }
        mInElement = true;
        mKey = key;
        mCount = 0;
        mOpens = mStructure.Classify(mScopes.size(), Current(), key);
    }

    void Data(Range token) {
        if (!mInElement) {
            throw Malformed{};
        }
        if (mCount < kKeptTokens) {
            mTokens[mCount] = token;
        }
        ++mCount;
    }

    void Comma() {
        if (!mInElement) {
            throw Malformed{};
        }
    }

    void Open() {
        if (!mInElement) {
            throw Malformed{};
        }
        Finish();
        if (mScopes.size() == kMaxNesting) {
            RefuseNesting();
        }
        mScopes.push_back(mOpens);
    }

    void Close() {
        if (mInElement) {
            Finish();
        }
        if (mScopes.empty()) {
            mDone = true;
            return;
        }
        mScopes.pop_back();
    }

    void End() {
        if (mInElement) {
            Finish();
        }
    }

private:
    ScopeKind Current() const { return mScopes.empty() ? ScopeKind::Other : mScopes.back(); }

    void Finish() {
        mStructure.Element(Current(), mKey, mTokens, std::min(mCount, kKeptTokens));
        mInElement = false;
    }

    FbxStructure& mStructure;
    std::vector<ScopeKind> mScopes;
    bool mInElement = false;
    bool mDone = false;
    Range mKey;
    ScopeKind mOpens = ScopeKind::Other;
    Range mTokens[kKeptTokens];
    size_t mCount = 0;
};

enum CharClass : unsigned char {
    kOrdinary,
    kSpace,
    kLineEnd,
    kQuote,
    kSemicolon,
    kOpen,
    kClose,
    kComma,
    kColon,
    kNul,
};

struct CharClasses {
    CharClasses() {
        for (unsigned char& c : of) {
            c = kOrdinary;
        }
        of[static_cast<unsigned char>(' ')] = kSpace;
        of[static_cast<unsigned char>('\t')] = kSpace;
        of[static_cast<unsigned char>('\r')] = kLineEnd;
        of[static_cast<unsigned char>('\n')] = kLineEnd;
        of[static_cast<unsigned char>('\f')] = kLineEnd;
        of[static_cast<unsigned char>('"')] = kQuote;
        of[static_cast<unsigned char>(';')] = kSemicolon;
        of[static_cast<unsigned char>('{')] = kOpen;
        of[static_cast<unsigned char>('}')] = kClose;
        of[static_cast<unsigned char>(',')] = kComma;
        of[static_cast<unsigned char>(':')] = kColon;
        of[0] = kNul;
    }
    unsigned char of[256];
};

// Assimp's text tokenizer: it stops at the first NUL, quoted strings keep their quotes, ';'
// comments run to the end of the line, a run of characters directly followed by ':' is a key,
// and a token still open at the end of the text is dropped.
void ReadAscii(const unsigned char* data, size_t size, FbxStructure& structure) {
    static const CharClasses classes;
    const unsigned char* kind = classes.of;
    AsciiParser parser(structure);
    bool pending = false;
    bool haveToken = false;
    uint64_t tokenBegin = 0;
    uint64_t tokenEnd = 0;
    const auto flush = [&] {
        if (haveToken) {
            parser.Data({tokenBegin, tokenEnd + 1});
            haveToken = false;
        }
    };
    uint64_t at = 0;
    while (at < size && !parser.Done()) {
        switch (kind[data[at]]) {
        case kOrdinary:
            // Numbers fill most of a file: step over the whole run at once.
            if (!haveToken) {
                haveToken = true;
                tokenBegin = at;
            }
            do {
                ++at;
            } while (at < size && kind[data[at]] == kOrdinary);
            tokenEnd = at - 1;
            pending = true;
            continue;
        case kSpace:
        case kLineEnd:
            flush();
            pending = false;
            break;
        case kQuote:
            if (haveToken) {
                throw Malformed{};
            }
            tokenBegin = at;
            do {
                ++at;
            } while (at < size && data[at] != '"' && data[at] != '\0');
            if (at == size || data[at] == '\0') {
                at = size; // An unterminated string is dropped.
                continue;
            }
            parser.Data({tokenBegin, at + 1});
            pending = false;
            break;
        case kSemicolon:
            flush();
            while (at < size && kind[data[at]] != kLineEnd && data[at] != '\0') {
                ++at;
            }
            continue;
        case kOpen:
            flush();
            parser.Open();
            break;
        case kClose:
            flush();
            parser.Close();
            break;
        case kComma:
            if (pending) {
                if (!haveToken) {
                    throw Malformed{};
                }
                flush();
            }
            parser.Comma();
            break;
        case kColon:
            if (!pending || !haveToken) {
                throw Malformed{};
            }
            parser.Key({tokenBegin, tokenEnd + 1});
            haveToken = false;
            break;
        case kNul:
            at = size;
            continue;
        }
        ++at;
    }
    if (!parser.Done()) {
        parser.End();
    }
}

// Assimp's binary reader: records of (end offset, property count, property bytes, name,
// properties, nested records closed by a NUL sentinel), 64-bit header words from version 7500.
class BinaryReader {
public:
    BinaryReader(const Bytes& bytes, FbxStructure& structure) : mBytes(bytes), mStructure(structure) {}

    void Read() {
        if (mBytes.Length() < 27) {
            throw Malformed{};
        }
        uint64_t cursor = 23;
        mWide = Word(cursor, mBytes.Length(), false) >= 7500;
        while (cursor < mBytes.Length()) {
            if (!Record(cursor, mBytes.Length(), 0)) {
                break;
            }
        }
    }

private:
    uint64_t Word(uint64_t& cursor, uint64_t end, bool wide) const {
        const uint64_t width = wide ? 8 : 4;
        if (end - cursor < width) {
            throw Malformed{};
        }
        uint64_t value = 0;
        for (uint64_t i = width; i > 0; --i) {
            value = (value << 8) | mBytes.At(cursor + i - 1);
        }
        cursor += width;
        return value;
    }

    static void Skip(uint64_t& cursor, uint64_t end, uint64_t count) {
        if (end - cursor < count) {
            throw Malformed{};
        }
        cursor += count;
    }

    // A property's type code and payload; the layout checks that do not move the cursor are left
    // to Assimp.
    void Property(uint64_t& cursor, uint64_t end) const {
        if (cursor >= end) {
            throw Malformed{};
        }
        const unsigned char type = mBytes.At(cursor++);
        switch (type) {
        case 'C':
            Skip(cursor, end, 1);
            break;
        case 'Y':
            Skip(cursor, end, 2);
            break;
        case 'I':
        case 'F':
            Skip(cursor, end, 4);
            break;
        case 'D':
        case 'L':
            Skip(cursor, end, 8);
            break;
        case 'R':
        case 'S':
            Skip(cursor, end, Word(cursor, end, false));
            break;
        case 'b':
            cursor = end;
            break;
        case 'f':
        case 'd':
        case 'l':
        case 'i':
        case 'c':
            Array(type, cursor, end);
            break;
        default:
            throw Malformed{};
        }
    }

    // Assimp sizes an array's buffer from its claimed element count in 32-bit arithmetic: a claim
    // of 4 GiB or more wraps (and the reader then walks the unwrapped count past the buffer's
    // end), and a compressed claim beyond what deflate can expand to makes it allocate up to
    // 4 GiB for a few bytes of file.
    void Array(unsigned char type, uint64_t& cursor, uint64_t end) const {
        const uint64_t count = Word(cursor, end, false);
        const uint64_t encoding = Word(cursor, end, false);
        const uint64_t stored = Word(cursor, end, false);
        const uint64_t stride = type == 'd' || type == 'l' ? 8 : type == 'c' ? 1 : 4;
        if (count * stride > UINT32_MAX) {
            throw std::runtime_error("FBX array claims " + std::to_string(count) +
                                     " elements, 4 GiB or more; the file is damaged");
        }
        if (encoding == 1 && count * stride > (stored + 1) * kMaxDeflateRatio) {
            throw std::runtime_error("FBX compressed array claims " + std::to_string(count) +
                                     " elements, more than its " + std::to_string(stored) +
                                     " bytes can hold; the file is damaged");
        }
        Skip(cursor, end, stored);
    }

    // False for the null record that ends a list.
    bool Record(uint64_t& cursor, uint64_t end, size_t depth) {
        const uint64_t recordEnd = Word(cursor, end, mWide);
        if (recordEnd == 0) {
            return false;
        }
        if (recordEnd > end || recordEnd < cursor) {
            throw Malformed{};
        }
        const uint64_t propertyCount = Word(cursor, end, mWide);
        const uint64_t propertyLength = Word(cursor, end, mWide);
        if (cursor >= end) {
            throw Malformed{};
        }
        const uint64_t nameLength = mBytes.At(cursor++);
        const Range name{cursor, cursor + nameLength};
        Skip(cursor, end, nameLength);
        const ScopeKind parent = depth == 0 ? ScopeKind::Other : mScopes.back();
        const ScopeKind opens = mStructure.Classify(depth, parent, name);

        const uint64_t propertiesBegin = cursor;
        if (end - propertiesBegin < propertyLength) {
            // Assimp adds a length this large to a pointer, wraps past its bounds check and
            // aborts (or reads out of bounds), so this one is refused here.
            throw std::runtime_error("FBX record claims more property bytes than the file holds; "
                                     "the file is damaged");
        }
        const uint64_t propertiesEnd = propertiesBegin + propertyLength;
        Range tokens[kKeptTokens];
        size_t count = 0;
        for (uint64_t i = 0; i < propertyCount; ++i) {
            const uint64_t begin = cursor;
            Property(cursor, propertiesEnd);
            if (count < kKeptTokens) {
                tokens[count++] = {begin, cursor};
            }
        }
        if (cursor != propertiesEnd) {
            throw Malformed{};
        }
        mStructure.Element(parent, name, tokens, count);

        const uint64_t sentinel = mWide ? 25 : 13;
        if (cursor < recordEnd) {
            if (recordEnd - cursor < sentinel) {
                throw Malformed{};
            }
            if (mScopes.size() == kMaxNesting) {
                RefuseNesting();
            }
            mScopes.push_back(opens);
            const uint64_t nestedEnd = recordEnd - sentinel;
            // A null record inside a list only skips its first word.
            while (cursor < nestedEnd) {
                Record(cursor, nestedEnd, depth + 1);
            }
            mScopes.pop_back();
            cursor += sentinel;
        }
        if (cursor != recordEnd) {
            throw Malformed{};
        }
        return true;
    }

    const Bytes& mBytes;
    FbxStructure& mStructure;
    std::vector<ScopeKind> mScopes;
    bool mWide = false;
};

uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

using Links = std::vector<Link>;

// Where `id` stands in the ascending `ids`, or -1.
int64_t IndexIn(const std::vector<uint64_t>& ids, uint64_t id) {
    const auto found = std::lower_bound(ids.begin(), ids.end(), id);
    return found != ids.end() && *found == id ? found - ids.begin() : -1;
}

// The objects by id, ascending, each with every kind the file declares for it.
class ObjectTable {
public:
    explicit ObjectTable(std::vector<std::pair<uint64_t, unsigned>> objects) {
        std::sort(objects.begin(), objects.end());
        for (const auto& [id, kind] : objects) {
            if (!ids.empty() && ids.back() == id) {
                kinds.back() |= kind;
            } else {
                ids.push_back(id);
                kinds.push_back(kind);
            }
        }
    }

    int64_t IndexOf(uint64_t id) const { return IndexIn(ids, id); }

    std::vector<uint64_t> ids;
    std::vector<unsigned> kinds;
};

// Edges from each node, grouped: the edges of node n are targets[first[n]] to
// targets[first[n + 1] - 1], one entry per link.
struct Adjacency {
    Adjacency(size_t nodes, std::vector<std::pair<uint32_t, uint32_t>> edges) : first(nodes + 1, 0) {
        std::sort(edges.begin(), edges.end());
        targets.reserve(edges.size());
        for (const auto& [from, to] : edges) {
            ++first[from + 1];
            targets.push_back(to);
        }
        for (size_t i = 1; i < first.size(); ++i) {
            first[i] += first[i - 1];
        }
    }

    std::vector<size_t> first;
    std::vector<uint32_t> targets;
};

// The node tree Assimp would build: from the root (id 0), every model linked to a node becomes
// its child, once per link. Models not reachable from the root are never visited.
std::string FindTreeProblem(const std::vector<uint64_t>& models, const Links& links) {
    const uint32_t root = static_cast<uint32_t>(models.size());
    std::vector<std::pair<uint32_t, uint32_t>> edges; // (parent, child)
    for (const Link& link : links) {
        if (link.toProperty) {
            continue;
        }
        const int64_t child = link.source == 0 ? -1 : IndexIn(models, link.source);
        const int64_t parent = link.destination == 0 ? root : IndexIn(models, link.destination);
        if (child >= 0 && parent >= 0) {
            edges.emplace_back(static_cast<uint32_t>(parent), static_cast<uint32_t>(child));
        }
    }
    if (edges.empty()) {
        return {};
    }
    const Adjacency children(root + 1, edges);

    std::vector<bool> reachable(root + 1, false);
    std::vector<uint32_t> queue{root};
    reachable[root] = true;
    for (size_t next = 0; next < queue.size(); ++next) {
        for (size_t e = children.first[queue[next]]; e < children.first[queue[next] + 1]; ++e) {
            const uint32_t child = children.targets[e];
            if (!reachable[child]) {
                reachable[child] = true;
                queue.push_back(child);
            }
        }
    }

    // Parents before children; a reachable model left with unvisited parents lies on a loop.
    std::vector<uint32_t> waiting(root + 1, 0);
    for (const auto& edge : edges) {
        if (reachable[edge.first]) {
            ++waiting[edge.second];
        }
    }
    std::vector<uint64_t> copies(root + 1, 0);
    std::vector<uint32_t> depth(root + 1, 0);
    copies[root] = 1;
    queue.assign(1, root);
    uint64_t nodes = 0;
    for (size_t next = 0; next < queue.size(); ++next) {
        const uint32_t parent = queue[next];
        for (size_t e = children.first[parent]; e < children.first[parent + 1]; ++e) {
            const uint32_t child = children.targets[e];
            copies[child] = SaturatingAdd(copies[child], copies[parent]);
            depth[child] = std::max(depth[child], depth[parent] + 1);
            if (--waiting[child] == 0) {
                queue.push_back(child);
                nodes = SaturatingAdd(nodes, copies[child]);
            }
        }
    }
    for (uint32_t start = 0; start < root; ++start) {
        if (waiting[start] == 0) {
            continue;
        }
        // Every waiting model has a waiting parent; walking up through them must repeat a model.
        std::vector<uint32_t> waitingParent(root, 0);
        for (const auto& edge : edges) {
            if (edge.first != root && waiting[edge.first] > 0) {
                waitingParent[edge.second] = edge.first;
            }
        }
        std::vector<bool> seen(root, false);
        uint32_t current = start;
        while (!seen[current]) {
            seen[current] = true;
            current = waitingParent[current];
        }
        return "FBX model " + std::to_string(models[current]) +
               " is its own ancestor (its parent links form a loop); give each model one parent "
               "outside its own subtree and export the file again";
    }
    if (*std::max_element(depth.begin(), depth.end()) > kMaxHierarchyDepth) {
        return "FBX model hierarchy is deeper than " + std::to_string(kMaxHierarchyDepth) +
               " levels; flatten it and export the file again";
    }
    const uint64_t budget = std::max(kMinNodeBudget, kNodesPerModel * models.size());
    if (nodes > budget) {
        return "FBX models linked under several parents would make more than " +
               std::to_string(budget) +
               " scene nodes; link each model under one parent and export the file again";
    }
    return {};
}

// Whether building an object of kind `destination` builds a linked object of kind `source`:
// a model builds its geometry, a geometry its skins and blend shapes, a skin its clusters, a
// cluster its bone, a blend shape its channels and a channel its shape geometry.
bool BuildsOnBuild(unsigned destination, unsigned source) {
    return ((destination & kModel) != 0 && (source & kGeometry) != 0) ||
           ((destination & kGeometry) != 0 && (source & kDeformer) != 0) ||
           ((destination & kDeformer) != 0 && (source & (kModel | kGeometry | kDeformer)) != 0);
}

// The longest chain of objects Assimp may build one inside another. Assimp skips an object
// already under construction, so a loop adds each of its objects at most once: a group of objects
// that reach each other counts in full, then the longest chain of groups below it (Tarjan's
// strongly connected components, which come out after every group they reach).
std::string FindBuildChainProblem(const ObjectTable& table, const Links& links) {
    const size_t count = table.ids.size();
    std::vector<std::pair<uint32_t, uint32_t>> edges; // (destination, source)
    for (const Link& link : links) {
        const int64_t source = table.IndexOf(link.source);
        const int64_t destination = table.IndexOf(link.destination);
        if (!link.toProperty && source >= 0 && destination >= 0 &&
            BuildsOnBuild(table.kinds[destination], table.kinds[source])) {
            edges.emplace_back(static_cast<uint32_t>(destination), static_cast<uint32_t>(source));
        }
    }
    if (edges.empty()) {
        return {};
    }
    const Adjacency builds(count, std::move(edges));

    constexpr uint32_t kUnseen = UINT32_MAX;
    std::vector<uint32_t> order(count, kUnseen);
    std::vector<uint32_t> low(count, 0);
    std::vector<uint32_t> group(count, kUnseen);
    std::vector<uint64_t> chain; // per group: the longest chain starting in it
    std::vector<uint32_t> open;  // visited nodes not yet in a group
    std::vector<size_t> openAt(count, 0);
    std::vector<std::pair<uint32_t, size_t>> calls; // node and its next edge
    uint32_t visited = 0;
    for (uint32_t start = 0; start < count; ++start) {
        if (order[start] != kUnseen) {
            continue;
        }
        order[start] = low[start] = visited++;
        openAt[start] = open.size();
        open.push_back(start);
        calls.emplace_back(start, builds.first[start]);
        while (!calls.empty()) {
            const uint32_t node = calls.back().first;
            const size_t edge = calls.back().second;
            if (edge < builds.first[node + 1]) {
                ++calls.back().second;
                const uint32_t next = builds.targets[edge];
                if (order[next] == kUnseen) {
                    order[next] = low[next] = visited++;
                    openAt[next] = open.size();
                    open.push_back(next);
                    calls.emplace_back(next, builds.first[next]);
                } else if (group[next] == kUnseen) {
                    low[node] = std::min(low[node], order[next]);
                }
                continue;
            }
            calls.pop_back();
            if (!calls.empty()) {
                low[calls.back().first] = std::min(low[calls.back().first], low[node]);
            }
            if (low[node] != order[node]) {
                continue;
            }
            const uint32_t id = static_cast<uint32_t>(chain.size());
            const size_t begin = openAt[node];
            for (size_t i = begin; i < open.size(); ++i) {
                group[open[i]] = id;
            }
            uint64_t below = 0;
            for (size_t i = begin; i < open.size(); ++i) {
                for (size_t e = builds.first[open[i]]; e < builds.first[open[i] + 1]; ++e) {
                    const uint32_t target = group[builds.targets[e]];
                    if (target != id) {
                        below = std::max(below, chain[target]);
                    }
                }
            }
            chain.push_back(open.size() - begin + below);
            open.resize(begin);
            if (chain.back() > kMaxBuildChain) {
                return "FBX models, geometries and deformers are linked into a chain of more than " +
                       std::to_string(kMaxBuildChain) +
                       " objects (for example skinned meshes bound to bones that are skinned meshes "
                       "in turn); shorten the chains and export the file again";
            }
        }
    }
    return {};
}

// Assimp lists every object linked into a layered texture as one of its textures, and a linked
// object that is built but is no texture goes in as null, which its converter then reads.
std::string FindLayeredTextureProblem(const ObjectTable& table, const Links& links) {
    for (const Link& link : links) {
        const int64_t destination = table.IndexOf(link.destination);
        if (destination < 0 || (table.kinds[destination] & kLayeredTexture) == 0) {
            continue;
        }
        const int64_t source = table.IndexOf(link.source);
        if (source < 0 || table.kinds[source] != kTexture) {
            return "FBX layered texture " + std::to_string(link.destination) + " has object " +
                   std::to_string(link.source) +
                   " linked in, which is not a texture; link only textures into it and export the "
                   "file again";
        }
    }
    return {};
}

} // namespace

std::string FindFbxStructureProblem(const unsigned char* data, size_t size) {
    const Bytes bytes(data, size);
    const bool binary = size >= 18 && std::memcmp(data, "Kaydara FBX Binary", 18) == 0;
    FbxStructure structure(bytes, binary);
    try {
        if (binary) {
            BinaryReader(bytes, structure).Read();
        } else {
            ReadAscii(data, size, structure);
        }
    } catch (const Malformed&) {
        return {};
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    const ObjectTable table(std::move(structure.objects));
    std::vector<uint64_t> models;
    for (size_t i = 0; i < table.ids.size(); ++i) {
        if ((table.kinds[i] & kModel) != 0) {
            models.push_back(table.ids[i]);
        }
    }
    std::string problem = FindTreeProblem(models, structure.links);
    if (problem.empty()) {
        problem = FindBuildChainProblem(table, structure.links);
    }
    return problem.empty() ? FindLayeredTextureProblem(table, structure.links) : problem;
}

} // namespace lorvane::detail
