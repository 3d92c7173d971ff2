/*
 * Builds FBX test inputs from a small graph of ids. FbxChain and FbxDiamond fill an FbxHierarchy
 * with model ids and child-to-parent links, and FbxHierarchyText or FbxHierarchyBinary turn it
 * into an ASCII or binary FBX document. FbxSkinChainText writes its own ASCII file in which each
 * model's mesh is skinned by a cluster that has the next model linked under it. The binary writer
 * lays out nested Records depth first, patching each record's header once its end offset is known.
 */
#include "fbx_hierarchy_fixtures.h"

#include <cstring>
#include <memory>

namespace lorvane::test {

// Models run 1 to count and each links to the one before, so id 1 hangs off 0: count 3 gives links
// {1, 0}, {2, 1}, {3, 2}. A count of 0 gives an empty hierarchy.
FbxHierarchy FbxChain(uint64_t count) {
    FbxHierarchy hierarchy;
    for (uint64_t id = 1; id <= count; ++id) {
        hierarchy.models.push_back(id);
        hierarchy.links.push_back({id, id - 1});
    }
    return hierarchy;
}

// Each level holds two models, 2*level+1 and 2*level+2. Level 0 links both to 0, and every later
// model links to both models of the level before. With levels 2 that gives 1 and 2 under 0, and 3
// and 4 each under both 1 and 2, so the number of paths to the top doubles with each level.
FbxHierarchy FbxDiamond(uint64_t levels) {
    FbxHierarchy hierarchy;
    for (uint64_t level = 0; level < levels; ++level) {
        for (uint64_t id : {2 * level + 1, 2 * level + 2}) {
            hierarchy.models.push_back(id);
            if (level == 0) {
                hierarchy.links.push_back({id, 0});
            } else {
                hierarchy.links.push_back({id, 2 * level - 1});
                hierarchy.links.push_back({id, 2 * level});
            }
        }
    }
    return hierarchy;
}

// One Null model per id, named from the id, then one C line per link. The property name is written
// only for "OP" links, and `extra` is appended unchanged after the closing brace.
std::string FbxHierarchyText(const FbxHierarchy& hierarchy, const std::string& extra) {
    std::string text = "; FBX 7.4.0 project file\n"
                       "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
                       "Objects:  {\n";
    for (uint64_t id : hierarchy.models) {
        const std::string name = std::to_string(id);
        text += "\tModel: " + name + ", \"Model::m" + name + "\", \"Null\" {\n\t\tVersion: 232\n\t}\n";
    }
    text += "}\nConnections:  {\n";
    for (const FbxLink& link : hierarchy.links) {
        text += "\tC: \"" + link.type + "\"," + std::to_string(link.child) + "," +
                std::to_string(link.parent);
        if (link.type == "OP") {
            text += ", \"" + link.property + "\"";
        }
        text += "\n";
    }
    return text + "}\n" + extra;
}

std::string FbxSkinChainText(uint64_t count, bool loop) {
    // Ids: models 1..count, geometries +100000, skins +200000, clusters +300000.
    const auto id = [](uint64_t base, uint64_t i) { return std::to_string(base + i); };
    const std::string identity = "a: 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1";
    std::string objects;
    std::string connections;
    // For each i the geometry hangs under model i, the skin under the geometry and the cluster
    // under the skin. The cluster's Transform and TransformLink are both identity matrices.
    for (uint64_t i = 1; i <= count; ++i) {
        objects += "\tModel: " + id(0, i) + ", \"Model::m\", \"Mesh\" {\n\t}\n"
                   "\tGeometry: " + id(100000, i) + ", \"Geometry::\", \"Mesh\" {\n"
                   "\t\tVertices: *9 {\n\t\t\ta: 0,0,0,1,0,0,0,1,0\n\t\t}\n"
                   "\t\tPolygonVertexIndex: *3 {\n\t\t\ta: 0,1,-3\n\t\t}\n\t}\n"
                   "\tDeformer: " + id(200000, i) + ", \"Deformer::\", \"Skin\" {\n\t}\n"
                   "\tDeformer: " + id(300000, i) + ", \"SubDeformer::\", \"Cluster\" {\n"
                   "\t\tIndexes: *1 {\n\t\t\ta: 0\n\t\t}\n"
                   "\t\tWeights: *1 {\n\t\t\ta: 1\n\t\t}\n"
                   "\t\tTransform: *16 {\n\t\t\t" + identity + "\n\t\t}\n"
                   "\t\tTransformLink: *16 {\n\t\t\t" + identity + "\n\t\t}\n\t}\n";
        connections += "\tC: \"OO\"," + id(0, i) + ",0\n"
                       "\tC: \"OO\"," + id(100000, i) + "," + id(0, i) + "\n"
                       "\tC: \"OO\"," + id(200000, i) + "," + id(100000, i) + "\n"
                       "\tC: \"OO\"," + id(300000, i) + "," + id(200000, i) + "\n";
        // Model i+1 is linked under cluster i. With loop, the last cluster takes model 1 instead,
        // so the chain closes into a cycle back to the first model.
        if (i < count || loop) {
            connections += "\tC: \"OO\"," + id(0, i < count ? i + 1 : 1) + "," + id(300000, i) + "\n";
        }
    }
    return "; FBX 7.4.0 project file\n"
           "FBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
           "Objects:  {\n" + objects + "}\nConnections:  {\n" + connections + "}\n";
}

namespace {

using Bytes = std::vector<unsigned char>;

struct Record {
    std::string name;
    std::vector<Bytes> properties;
    std::vector<Record> children;
};

// Appends the low `width` bytes of value, least significant first. Bits above 8*width are dropped.
void PutLittleEndian(Bytes& out, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// A scalar property is its type code byte followed by the value in `width` bytes.
Bytes Integer(char type, uint64_t value, size_t width) {
    Bytes property{static_cast<unsigned char>(type)};
    PutLittleEndian(property, value, width);
    return property;
}

// An uncompressed array of `count` elements of `width` bytes, all zero.
Bytes Array(char type, uint32_t count, size_t width) {
    Bytes property{static_cast<unsigned char>(type)};
    // The array header is the element count, an encoding of 0 (uncompressed), then the byte
    // length. For example, Array('d', 3, 8) writes 3, 0 and 24, then 24 zero bytes.
    PutLittleEndian(property, count, 4);
    PutLittleEndian(property, 0, 4);
    PutLittleEndian(property, count * width, 4);
    property.resize(property.size() + count * width);
    return property;
}

// A string property is 'S', a 4-byte length, then the raw bytes with no terminator. Taking the
// length from size() keeps embedded zero bytes.
Bytes String(const std::string& text) {
    Bytes property{'S'};
    PutLittleEndian(property, text.size(), 4);
    property.insert(property.end(), text.begin(), text.end());
    return property;
}

// Header words are patched once the record's end is known: offsets count from the file start.
void Write(Bytes& out, const Record& record, size_t word) {
    const size_t start = out.size();
    // These are three word-sized slots for the end offset, property count and property byte
    // length, followed by the one-byte name length and the name.
    out.resize(out.size() + 3 * word);
    out.push_back(static_cast<unsigned char>(record.name.size()));
    out.insert(out.end(), record.name.begin(), record.name.end());
    const size_t propertiesStart = out.size();
    for (const Bytes& property : record.properties) {
        out.insert(out.end(), property.begin(), property.end());
    }
    const size_t propertiesLength = out.size() - propertiesStart;
    for (const Record& child : record.children) {
        Write(out, child, word);
    }
    // A record with children closes its list with a null record of 3*word+1 zero bytes; a leaf
    // record has none.
    if (!record.children.empty()) {
        out.resize(out.size() + 3 * word + 1);
    }
    Bytes header;
    // The end offset is the size of the whole output after the children and the terminator,
    // measured from the file start.
    PutLittleEndian(header, out.size(), word);
    PutLittleEndian(header, record.properties.size(), word);
    PutLittleEndian(header, propertiesLength, word);
    std::memcpy(out.data() + start, header.data(), header.size());
}

} // namespace

Bytes FbxHierarchyBinary(const FbxHierarchy& hierarchy, uint32_t version, size_t extraNesting) {
    Record header{"FBXHeaderExtension", {}, {Record{"FBXVersion", {Integer('I', version, 4)}, {}}}};
    // An unlinked geometry holding every kind of property, so a reader must step over each.
    Record raw{"Raw", {Bytes{'R', 3, 0, 0, 0, 1, 2, 3}}, {}};
    Record scalars{"Scalars",
                   {Integer('C', 1, 1), Integer('Y', 2, 2), Integer('I', 3, 4), Integer('F', 0, 4),
                    Integer('D', 0, 8), Integer('L', 4, 8), String("text")},
                   {}};
    Record arrays{"Arrays",
                  {Array('f', 3, 4), Array('d', 3, 8), Array('l', 2, 8), Array('i', 4, 4),
                   Array('c', 5, 1)},
                  {}};
    // Geometry uses id 999999, which no connection refers to, so it is read but linked to nothing.
    Record geometry{"Geometry",
                    {Integer('L', 999999, 8), String(std::string("\0\1Geometry", 10)),
                     String("Mesh")},
                    {raw, scalars, arrays}};
    Record objects{"Objects", {}, {geometry}};
    for (uint64_t id : hierarchy.models) {
        // Each name is "m" plus the id, the separator bytes 0 and 1, then the class name.
        const std::string name = "m" + std::to_string(id) + std::string("\0\1Model", 7);
        objects.children.push_back(
            Record{"Model", {Integer('L', id, 8), String(name), String("Null")}, {}});
    }
    Record connections{"Connections", {}, {}};
    for (const FbxLink& link : hierarchy.links) {
        Record c{"C", {String(link.type), Integer('L', link.child, 8), Integer('L', link.parent, 8)},
                 {}};
        if (link.type == "OP") {
            c.properties.push_back(String(link.property));
        }
        connections.children.push_back(c);
    }
    Record extra{"Extra", {}, {}};
    // Each new Level goes under the previous one, making a chain extraNesting deep. The pointer
    // stays valid because only the vector it points into is later given a child, never the vector
    // holding it.
    Record* innermost = &extra;
    for (size_t level = 1; level <= extraNesting; ++level) {
        innermost->children.push_back(Record{"Level", {Integer('I', level, 4)}, {}});
        innermost = &innermost->children.back();
    }

    // The 23-byte magic, including its trailing zero bytes, plus the 4-byte version puts the first
    // record at offset 27.
    const std::string magic("Kaydara FBX Binary  \0\x1a\0", 23);
    Bytes out(magic.begin(), magic.end());
    PutLittleEndian(out, version, 4);
    // Versions from 7500 on use 8-byte header words; earlier ones use 4 bytes.
    const size_t word = version >= 7500 ? 8 : 4;
    for (const Record* record : {&header, &objects, &connections}) {
        Write(out, *record, word);
    }
    // The Extra chain is written only when extraNesting is above 0, so by default the file holds
    // just the three top-level records.
    if (extraNesting > 0) {
        Write(out, extra, word);
    }
    // The null record that ends the top-level list, then a footer the reader never looks at.
    out.resize(out.size() + 3 * word + 1 + 16);
    return out;
}

} // namespace lorvane::test
