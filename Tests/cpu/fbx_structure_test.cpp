#include "mesh.h"
#include "model.h"

#include "fbx_hierarchy_fixtures.h"
#include "model_fixtures.h"
#include "test_support.h"

#include <assimp/Importer.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Assimp's FBX reader follows links by recursion, copies a model under each of its parents and
// reads some lists unchecked, so a loop, a very deep hierarchy, nesting or chain of objects,
// chained double links or a claim past the file's end crash the host or exhaust its memory. Such
// files are refused before import; every other file reaches Assimp as before. Files that pass the
// check are imported for real: a missed case crashes the test.

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::FbxHierarchy;
using test::FbxLink;

using Bytes = std::vector<unsigned char>;

const char* const kLoop = "is its own ancestor (its parent links form a loop)";
const char* const kTooDeep = "FBX model hierarchy is deeper than 1024 levels";
const char* const kTooManyNodes = "would make more than 4096 scene nodes";
const char* const kTooNested = "FBX records are nested deeper than 1024 levels";
const char* const kChainTooLong = "linked into a chain of more than 4096 objects";

// The refusal or importer message, or "" when the bytes imported.
std::string Outcome(const Bytes& bytes) {
    try {
        const Model model(bytes, false);
        return "";
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

// What Assimp alone makes of bytes it can read without crashing.
std::string AssimpOutcome(const Bytes& bytes) {
    Assimp::Importer importer;
    return importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "fbx") != nullptr
               ? ""
               : importer.GetErrorString();
}

// Refused with `refusal`; without one, imported, or when `mayFail`, the same outcome as
// Assimp's own import.
void ExpectOutcome(const Bytes& bytes, const char* refusal, bool mayFail = false) {
    const std::string outcome = Outcome(bytes);
    if (refusal != nullptr) {
        EXPECT_NE(outcome.find(refusal), std::string::npos) << outcome;
    } else {
        EXPECT_EQ(outcome, mayFail ? AssimpOutcome(bytes) : "");
    }
}

Bytes AsBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

FbxHierarchy With(FbxHierarchy hierarchy, const std::vector<FbxLink>& links) {
    hierarchy.links.insert(hierarchy.links.end(), links.begin(), links.end());
    return hierarchy;
}

// `levels` record lists, one inside the other, under a top-level "Extra" element.
std::string NestedText(size_t levels) {
    std::string text = "Extra: ";
    for (size_t i = 0; i < levels; ++i) {
        text += "{\n\tLevel: " + std::to_string(i) + " ";
    }
    return text + std::string(levels, '}') + "\n";
}

TEST(FbxStructureTest, HierarchiesAreCheckedInTextAndBinaryFiles) {
    struct Case {
        const char* name;
        FbxHierarchy hierarchy;
        const char* refusal;
    };
    const Case cases[] = {
        {"model parented to itself", {{1}, {{1, 0}, {1, 1}}}, kLoop},
        {"two models parenting each other", {{1, 2}, {{1, 0}, {2, 1}, {1, 2}}}, kLoop},
        {"loop at the bottom of a chain", With(test::FbxChain(5), {{3, 5}}), kLoop},
        {"loop the root never reaches", {{1, 2, 3}, {{3, 0}, {1, 2}, {2, 1}}}, nullptr},
        {"chain of 1024 models", test::FbxChain(1024), nullptr},
        {"chain of 1025 models", test::FbxChain(1025), kTooDeep},
        {"model linked twice under the root", {{1, 2}, {{1, 0}, {1, 0}, {2, 1}}}, nullptr},
        {"doubling for 11 levels (4094 nodes)", test::FbxDiamond(11), nullptr},
        {"doubling for 12 levels (8190 nodes)", test::FbxDiamond(12), kTooManyNodes},
        {"loop through a link to a property", {{1}, {{1, 0}, {1, 1, "OP", "Visibility"}}}, nullptr},
        {"loop through a property link naming no property", {{1}, {{1, 0}, {1, 1, "OP", ""}}},
         kLoop},
        {"loop through a property-to-property link", {{1}, {{1, 0}, {1, 1, "PP"}}}, nullptr},
        {"loop through a link of unknown type", {{1}, {{1, 0}, {1, 1, "XY"}}}, kLoop},
        {"loop through a model that does not exist", {{1}, {{1, 0}, {2, 1}, {1, 2}}}, nullptr},
    };
    for (const Case& c : cases) {
        const std::pair<const char*, Bytes> files[] = {
            {"text", AsBytes(test::FbxHierarchyText(c.hierarchy))},
            {"binary 7400", test::FbxHierarchyBinary(c.hierarchy, 7400)},
            {"binary 7500", test::FbxHierarchyBinary(c.hierarchy, 7500)},
        };
        for (const auto& [format, bytes] : files) {
            SCOPED_TRACE(std::string(c.name) + ", " + format);
            ExpectOutcome(bytes, c.refusal);
        }
    }
}

TEST(FbxStructureTest, NestingDeeperThan1024LevelsIsRefused) {
    const FbxHierarchy single{{1}, {{1, 0}}};
    for (size_t levels : {size_t{1024}, size_t{1025}}) {
        const char* refusal = levels > 1024 ? kTooNested : nullptr;
        SCOPED_TRACE(std::to_string(levels) + " levels");
        ExpectOutcome(AsBytes(test::FbxHierarchyText(single, NestedText(levels))), refusal);
        ExpectOutcome(test::FbxHierarchyBinary(single, 7500, levels), refusal);
    }
    // Deep enough to overflow Assimp's stack.
    ExpectOutcome(AsBytes(test::FbxHierarchyText(single, NestedText(100000))), kTooNested);
}

// Each mesh builds its skin, cluster and bone while it is being built: four objects a link.
TEST(FbxStructureTest, ChainsOfSkinnedMeshesAreBoundedAndLoopsAmongThemImport) {
    struct Case {
        const char* name;
        uint64_t meshes;
        bool loop;
        const char* refusal;
    };
    const Case cases[] = {
        {"1024 meshes (4096 objects)", 1024, false, nullptr},
        {"1025 meshes (4100 objects)", 1025, false, kChainTooLong},
        {"mesh skinned to itself", 1, true, nullptr},
        {"1024 meshes in a loop", 1024, true, nullptr},
        {"1025 meshes in a loop", 1025, true, kChainTooLong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = AsBytes(test::FbxSkinChainText(c.meshes, c.loop));
        ExpectOutcome(bytes, c.refusal);
        if (c.refusal == nullptr) {
            EXPECT_EQ(Model(bytes, false).Meshes().size(), c.meshes);
        }
    }
}

// The check reads text the way Assimp's tokenizer does: where they disagreed, a loop would reach
// Assimp unseen (and crash this test) or a good file would be refused.
TEST(FbxStructureTest, TextIsReadAsAssimpReadsIt) {
    struct Case {
        const char* name;
        std::vector<uint64_t> models;
        std::string connections;
        std::string after;
        const char* refusal;
    };
    const Case cases[] = {
        {"link continued on the next line", {1}, "\tC: \"OO\",1,0\n\tC: \"OO\",1\n1\n", "", kLoop},
        {"ids followed by letters", {1}, "\tC: \"OO\",1,0\n\tC: \"OO\",1x,1y\n", "", kLoop},
        {"id past 2^64 that wraps onto a model",
         {11553255926290448384u},
         "\tC: \"OO\",11553255926290448384,0\n"
         "\tC: \"OO\",11553255926290448384,30000000000000000000\n",
         "",
         kLoop},
        {"id past 2^64 that reads as the root",
         {1},
         "\tC: \"OO\",1,99999999999999999999999\n\tC: \"OO\",1,18446744073709551616\n",
         "",
         nullptr},
        {"Windows line ends and tabs", {1}, "\tC:\t\"OO\",\t1,\t0\r\n\tC: \"OO\",1,1\r\n", "",
         kLoop},
        {"brackets and semicolons inside a quoted string",
         {1, 2},
         "\tC: \"OO\",1,0,\"};{\"\n\tC: \"OO\",2,1\n\tC: \"OO\",2,2\n",
         "",
         kLoop},
        {"loop in a comment", {1}, "\tC: \"OO\",1,0\n\t; C: \"OO\",1,1\n", "", nullptr},
        {"loop after a NUL byte", {1}, std::string("\tC: \"OO\",1,0\n") + '\0' + "\tC: \"OO\",1,1\n",
         "", nullptr},
        {"loop in a second connection list",
         {1},
         "\tC: \"OO\",1,0\n",
         "Connections:  {\n\tC: \"OO\",1,1\n}\n",
         nullptr},
        {"loop after a closing bracket at the top level",
         {1},
         "\tC: \"OO\",1,0\n",
         "}\nConnections:  {\n\tC: \"OO\",1,1\n}\n",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = test::FbxHierarchyText({c.models, {}}, c.after);
        const std::string list = "Connections:  {\n";
        text.insert(text.find(list) + list.size(), c.connections);
        ExpectOutcome(AsBytes(text), c.refusal, true);
    }
}

// Assimp sizes array buffers and walks record properties with 32-bit or pointer arithmetic that
// these claims wrap; it would abort, read past its buffer or allocate gigabytes.
TEST(FbxStructureTest, BinaryClaimsBeyondTheFileAreRefused) {
    const Bytes file = test::FbxHierarchyBinary({{1}, {{1, 0}}}, 7500);
    // The fixture's array of three doubles: type, count, encoding, stored bytes.
    const Bytes doubles{'d', 3, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, 0};
    const size_t array = std::search(file.begin(), file.end(), doubles.begin(), doubles.end()) -
                         file.begin();
    ASSERT_LT(array, file.size());
    const auto patched = [&](size_t at, const std::vector<uint32_t>& words) {
        Bytes bytes = file;
        for (size_t i = 0; i < words.size(); ++i) {
            for (size_t b = 0; b < 4; ++b) {
                bytes[at + 4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
            }
        }
        return bytes;
    };
    // The "Scalars" record's header words: end offset, property count, property bytes.
    const std::string scalars = "\x07Scalars";
    const size_t header =
        std::search(file.begin(), file.end(), scalars.begin(), scalars.end()) - file.begin() - 24;
    struct Case {
        const char* name;
        Bytes bytes;
        const char* refusal;
    };
    const Case cases[] = {
        {"array of 2^29 + 3 doubles, 24 bytes after wrapping", patched(array + 1, {(1u << 29) + 3}),
         "FBX array claims 536870915 elements, 4 GiB or more"},
        {"compressed array of 10^6 doubles in 24 bytes", patched(array + 1, {1000000, 1, 24}),
         "FBX compressed array claims 1000000 elements, more than its 24 bytes can hold"},
        {"record with 2^64 - 2^40 property bytes", patched(header + 16, {0, 0xffffff00u}),
         "FBX record claims more property bytes than the file holds"},
    };
    ASSERT_EQ(Outcome(file), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOutcome(c.bytes, c.refusal);
    }
}

// Assimp reads a layer's index and a layered texture's textures without looking whether they are
// there; a missing one is read through a null pointer.
TEST(FbxStructureTest, ObjectsAssimpWouldReadThroughNullAreRefused) {
    test::FixtureScene scene = test::CubeScene();
    scene.materials[0].textures = {{1, {"a.png", "b.png"}}}; // two diffuse: a layered texture
    const std::string text = test::FbxText(scene);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = text;
        const size_t at = changed.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return AsBytes(at == std::string::npos ? changed : changed.replace(at, from.size(), to));
    };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* refusal;
    };
    const Case cases[] = {
        {"layered texture linked into itself",
         replaced("C: \"OO\", 3000001, 3000002", "C: \"OO\", 3000002, 3000002"),
         "FBX layered texture 3000002 has object 3000002 linked in, which is not a texture"},
        {"geometry layer without its index", replaced("Layer: 0 {", "Layer: {"),
         "FBX geometry has a \"Layer\" without its index"},
    };
    ASSERT_EQ(Model(AsBytes(text), false).Meshes().size(), 1u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectOutcome(c.bytes, c.refusal);
    }
}

// Assimp picks its FBX reader by extension or by "FBX" near the start of the file.
TEST(FbxStructureTest, RefusalsNameTheFileWhateverItsName) {
    test::TempDir dir;
    const FbxHierarchy loop{{1}, {{1, 0}, {1, 1}}};
    const std::string text = test::FbxHierarchyText(loop);
    const Bytes binary = test::FbxHierarchyBinary(loop, 7500);
    const fs::path files[] = {
        dir.WriteFile("loop.fbx", text),
        dir.WriteFile("LOOP.FBX", text),
        dir.WriteFile("loop.txt", text),
        dir.WriteFile("loop.bin", std::string(binary.begin(), binary.end())),
    };
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        try {
            const Model model(file.string(), false);
            FAIL() << "import did not throw";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), file.string() +
                                    ": FBX model 1 is its own ancestor (its parent links form a "
                                    "loop); give each model one parent outside its own subtree and "
                                    "export the file again");
        }
    }
}

} // namespace
} // namespace lorvane
