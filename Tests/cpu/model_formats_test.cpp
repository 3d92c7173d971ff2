/*
 * Checks that models in glTF, GLB, OBJ and FBX import through Model with the same meshes a bare
 * Assimp importer gives with the engine's flags, and that the engine's own checks refuse what they
 * should with exact messages. Fixture scenes are written into temporary folders by the test
 * helpers, then imported from a path and from memory through a ModelNeighbourReader, and compared
 * with Assimp's own scene. ImportMessage turns each std::runtime_error into text so every case
 * compares strings. The cache tests then load the same files from a folder and from a packed
 * archive through ModelCache. They check which file wins a shared stem, and that a neighbour
 * absent from the archive is not taken from disk.
 */
#include "model.h"

#include "mesh.h"
#include "mesh_data_gpu.h"
#include "model_cache.h"
#include "model_material.h"

#include "model_fixtures.h"
#include "pack_tool.h"
#include "recording_doubles.h"
#include "test_support.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::FixtureMesh;
using test::FixtureScene;
using test::TempDir;

// Assimp's own test models, installed by scripts/setup (Debian's assimp-testmodels).
const char* const kDebianModels = "/usr/share/assimp/models";

// The import flags the engine uses for every model it draws.
constexpr unsigned int kEngineFlags = aiProcess_JoinIdenticalVertices | aiProcess_Triangulate |
                                      aiProcess_SortByPType | aiProcess_FlipUVs;

// Smallest scene the tests use: one mesh of three positions and one face, with no normals, UVs or
// materials. The name lets callers tell meshes apart, as the cache tests do with "Lost" and "Two".
FixtureScene TriangleScene(const std::string& name) {
    FixtureMesh mesh;
    mesh.name = name;
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.faces = {{0, 1, 2}};
    FixtureScene scene;
    scene.meshes = {mesh};
    return scene;
}

// A quad and a cube: two meshes, the second with every stream.
FixtureScene TwoMeshScene() {
    // The quad is inserted at the front below, so mesh 0 is the quad and mesh 1 the cube.
    FixtureScene scene = test::CubeScene();
    FixtureMesh quad;
    quad.name = "Quad";
    quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // One normal per position, all along +Z, matching a quad that lies in the z = 0 plane.
    quad.normals.assign(4, {0, 0, 1});
    quad.uvChannels = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    // A single four-index face; the Triangulate flag in kEngineFlags turns it into two triangles.
    quad.faces = {{0, 1, 2, 3}};
    scene.meshes.insert(scene.meshes.begin(), quad);
    return scene;
}

// Returns the runtime_error text, or the fixed string "(no exception)" when the import succeeds,
// so callers compare outcomes with EXPECT_EQ. Exceptions of other types are not caught here and
// fail the test.
std::string ImportMessage(const std::function<void()>& import) {
    try {
        import();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no exception)";
}

// Every model the project generates, in each format, written into `folder`.
std::vector<fs::path> WriteGeneratedModels(const fs::path& folder) {
    std::vector<fs::path> models;
    // Three scenes in three formats give nine files, the count
    // GeneratedModelsImportAsPlainAssimpDoes asserts.
    const std::vector<std::pair<std::string, FixtureScene>> scenes = {
        {"cube", test::CubeScene()},
        {"triangle", TriangleScene("Triangle")},
        {"two", TwoMeshScene()},
    };
    for (const auto& [name, scene] : scenes) {
        // WriteGltf and WriteObj return several paths and front() takes the first, which the tests
        // then import as the model; WriteGlb returns a single path.
        models.push_back(test::WriteGltf(scene, folder / (name + ".gltf")).front());
        models.push_back(test::WriteGlb(scene, folder / (name + ".glb")));
        models.push_back(test::WriteObj(scene, folder / (name + ".obj")).front());
    }
    return models;
}

std::vector<fs::path> DebianModels() {
    std::vector<fs::path> models;
    // A default-constructed iterator serves as end. Boost's iterator throws on a folder that does
    // not exist, which is why the test asserts the folder first.
    for (fs::recursive_directory_iterator it(kDebianModels), end; it != end; ++it) {
        const std::string extension = it->path().extension().string();
        // Extensions compare case-sensitively, so upper-case names such as .GLB are skipped, the
        // same exact-extension rule FolderLoadsEveryFormatWithItsNeighbours checks for the cache.
        if (fs::is_regular_file(it->path()) &&
            (extension == ".gltf" || extension == ".glb" || extension == ".obj")) {
            models.push_back(it->path());
        }
    }
    // Directory iteration order is unspecified; sorting keeps the order of checks and printed
    // refusal lines the same on every run.
    std::sort(models.begin(), models.end());
    return models;
}

// Compares by mesh index: mesh and vertex counts first, then the flattened face indices, exact
// positions, which optional streams exist, and the normal and UV values. An ASSERT failing here
// returns only from this helper, so the caller goes on with the next file.
void ExpectSameMeshes(const aiScene& expected, const Model& model) {
    ASSERT_EQ(model.Meshes().size(), expected.mNumMeshes);
    for (unsigned int m = 0; m < expected.mNumMeshes; ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m));
        const aiMesh& plain = *expected.mMeshes[m];
        const Mesh& mesh = *model.Meshes()[m];
        ASSERT_EQ(mesh.Vertices().size(), plain.mNumVertices);
        EXPECT_EQ(mesh.FaceCount(), plain.mNumFaces);
        // Assimp keeps each face as its own index array. Flattening them in face order gives what
        // Mesh::Indices() must hold: faces {0,1,2} and {0,2,3} become 0,1,2,0,2,3.
        std::vector<unsigned int> indices;
        for (unsigned int f = 0; f < plain.mNumFaces; ++f) {
            indices.insert(indices.end(), plain.mFaces[f].mIndices,
                           plain.mFaces[f].mIndices + plain.mFaces[f].mNumIndices);
        }
        EXPECT_EQ(mesh.Indices(), indices);
        for (unsigned int v = 0; v < plain.mNumVertices; ++v) {
            const aiVector3D& p = plain.mVertices[v];
            ASSERT_EQ(mesh.Vertices()[v], glm::vec3(p.x, p.y, p.z)) << "vertex " << v;
        }
        // For tangents and colours only presence or channel count is compared; their values are
        // not checked here.
        EXPECT_EQ(!mesh.Normals().empty(), plain.HasNormals());
        EXPECT_EQ(!mesh.Tangents().empty(), plain.HasTangentsAndBitangents());
        EXPECT_EQ(mesh.TextureCoordinates().size(), plain.GetNumUVChannels());
        EXPECT_EQ(mesh.VertexColors().size(), plain.GetNumColorChannels());
        if (plain.HasNormals()) {
            for (unsigned int v = 0; v < plain.mNumVertices; ++v) {
                const aiVector3D& n = plain.mNormals[v];
                ASSERT_EQ(mesh.Normals()[v], glm::vec3(n.x, n.y, n.z)) << "normal " << v;
            }
        }
        for (unsigned int c = 0; c < mesh.TextureCoordinates().size(); ++c) {
            for (unsigned int v = 0; v < plain.mNumVertices; ++v) {
                const aiVector3D& uv = plain.mTextureCoords[c][v];
                // UVs compare as full three-component vectors, so the third component must carry
                // over unchanged too.
                ASSERT_EQ(mesh.TextureCoordinates()[c][v], glm::vec3(uv.x, uv.y, uv.z))
                    << "uv " << c << " " << v;
            }
        }
    }
}

// The engine's meshes are plain Assimp's with the same flags, and what Assimp refuses the
// engine refuses.
void ExpectAgreement(const fs::path& file, std::vector<std::string>& refusedByEngineOnly) {
    // If Assimp returns no scene, the engine must throw as well, with any message. If Assimp
    // succeeds but the engine throws, the refusal is only recorded in refusedByEngineOnly, so each
    // caller decides which refusals it allows.
    SCOPED_TRACE(file.string());
    Assimp::Importer importer;
    const aiScene* expected = importer.ReadFile(file.string(), kEngineFlags);
    if (expected == nullptr) {
        EXPECT_NE(ImportMessage([&] { Model(file.string(), true); }), "(no exception)");
        return;
    }
    // A mesh mismatch fails through ExpectSameMeshes; only a thrown runtime_error goes into the
    // list.
    try {
        const Model model(file.string(), true);
        ExpectSameMeshes(*expected, model);
    } catch (const std::runtime_error& error) {
        refusedByEngineOnly.push_back(file.string() + ": " + error.what());
    }
}

TEST(ModelFormatsTest, GeneratedModelsImportAsPlainAssimpDoes) {
    TempDir dir;
    const std::vector<fs::path> models = WriteGeneratedModels(dir.Path());
    // Three scenes times three formats; a lower count means a writer returned no path for some
    // format.
    ASSERT_EQ(models.size(), 9u);
    std::vector<std::string> refused;
    for (const fs::path& file : models) {
        ExpectAgreement(file, refused);
    }
    // For generated files the engine may refuse nothing Assimp accepts. The list is printed when
    // this fails.
    EXPECT_TRUE(refused.empty()) << ::testing::PrintToString(refused);
    // The writers carry every stream through: the cube keeps normals, tangents, UVs, colours.
    const Model cube((dir.Path() / "cube.gltf").string(), true);
    ASSERT_EQ(cube.Meshes().size(), 1u);
    // Four vertices per face for six faces gives 24, and two triangles per side gives 12.
    EXPECT_EQ(cube.Meshes()[0]->Vertices().size(), 24u);
    EXPECT_EQ(cube.Meshes()[0]->FaceCount(), 12u);
    EXPECT_FALSE(cube.Meshes()[0]->Tangents().empty());
    EXPECT_EQ(cube.Meshes()[0]->VertexColors().size(), 1u);
    EXPECT_EQ(cube.Meshes()[0]->TextureCoordinates().size(), 1u);
}

// Every glTF, GLB and OBJ file of Debian's Assimp test models: the same meshes as plain
// Assimp, or refused where Assimp refuses; the engine refuses more only for names that leave
// the model's folder.
TEST(ModelFormatsTest, DebianTestModelsImportAsPlainAssimpDoes) {
    // Without the installed test models the loop would check nothing, so the test stops here with
    // the setup hint.
    ASSERT_TRUE(fs::is_directory(kDebianModels))
        << kDebianModels << " is missing: run scripts/setup (assimp-testmodels)";
    const std::vector<fs::path> models = DebianModels();
    // A lower bound stops a nearly empty install from passing by checking only a few files.
    ASSERT_GT(models.size(), 50u);
    std::vector<std::string> refused;
    for (const fs::path& file : models) {
        ExpectAgreement(file, refused);
    }
    for (const std::string& line : refused) {
        std::cout << "refused by the engine only: " << line << "\n";
        // Every engine-only refusal must come from the reference checks, whose messages all
        // contain ": refused the " (see kRefusedReferences). Any other engine-only failure fails
        // the test here.
        EXPECT_NE(line.find(": refused the "), std::string::npos) << line;
    }
}

// One refused neighbour name, and the reason text that must follow it in the engine's message.
struct ReferenceCase {
    const char* reference;
    const char* why;
};

// Covers parent steps in several spellings (forward slash, backslash, percent-encoded dots, a
// climb that first enters a sub-folder), absolute paths in Unix and drive-letter form, URIs of
// schemes other than data, and the model's folder itself. Each why must match the engine's text
// exactly.
const ReferenceCase kRefusedReferences[] = {
    {"../outside.bin", "it leaves the models folder"},
    {"sub/../../outside.bin", "it leaves the models folder"},
    {"..\\outside.bin", "it leaves the models folder"},
    {"%2e%2e/outside.bin", "it leaves the models folder"},
    {"/tmp/outside.bin",
     "it is an absolute path; only files beside the model or below it are read"},
    {"C:\\outside.bin",
     "it is an absolute path; only files beside the model or below it are read"},
    {"file:///tmp/outside.bin",
     "it is a URI of the scheme \"file\"; only data: URIs and files beside the model or below it "
     "are read"},
    {"https://example.invalid/outside.bin",
     "it is a URI of the scheme \"https\"; only data: URIs and files beside the model or below "
     "it are read"},
    {"./", "it names the model's folder itself"},
};

// A glTF whose one buffer is named `reference`, with that buffer really there, so only the
// refusal keeps the importer from reading it.
TEST(ModelFormatsTest, ReferencesLeavingTheModelFolderAreRefusedBeforeImport) {
    TempDir dir;
    std::vector<unsigned char> buffer;
    // The text names its one buffer by the given uri, which each case below replaces; buffer
    // receives the buffer's bytes.
    const std::string text = test::GltfText(TriangleScene("Triangle"), "REFERENCE", buffer);
    // Copies sit wherever a refused name could resolve. For example, sub/../../outside.bin seen
    // from Models/ ends at the temporary root's outside.bin, so a read would succeed and only the
    // refusal makes the import throw.
    dir.WriteFile("outside.bin", buffer);
    dir.WriteFile("Models/sub/inside.bin", buffer);
    dir.WriteFile("Models/sub/outside.bin", buffer);
    for (const ReferenceCase& c : kRefusedReferences) {
        SCOPED_TRACE(c.reference);
        // Parsed afresh for each case, so the previous case's uri never carries into the next.
        nlohmann::json document = nlohmann::json::parse(text);
        document["buffers"][0]["uri"] = c.reference;
        const fs::path file = dir.WriteFile("Models/crate.gltf", document.dump());
        const std::string expected =
            std::string("crate.gltf: refused the buffer \"") + c.reference + "\": " + c.why;
        EXPECT_EQ(ImportMessage([&] { Model(file.string(), true); }), expected);
        // The same from memory, as the archive reads it, with a reader that would serve it.
        const std::vector<unsigned char> bytes = test::ReadFileBytes(file);
        int reads = 0;
        // This reader would serve any name. reads staying 0 proves the refusal comes before any
        // neighbour is asked for.
        const ModelNeighbourReader reader = [&](const std::string&, std::vector<unsigned char>& out) {
            ++reads;
            out = buffer;
            return true;
        };
        EXPECT_EQ(ImportMessage([&] { Model("crate.gltf", bytes, true, reader); }), expected);
        EXPECT_EQ(reads, 0);
    }
    // An image, and an OBJ material library, are held to the same rule.
    nlohmann::json document = nlohmann::json::parse(text);
    // The buffer name is allowed this time, so the image uri is the only reference left to refuse.
    document["buffers"][0]["uri"] = "crate.bin";
    document["images"] = {{{"uri", "../skin.png"}}};
    const fs::path image = dir.WriteFile("Models/crate.gltf", document.dump());
    EXPECT_EQ(ImportMessage([&] { Model(image.string(), true); }),
              "crate.gltf: refused the image \"../skin.png\": it leaves the models folder");
    // The spaces around the mtllib name are trimmed: the expected message quotes /etc/box.mtl
    // without them.
    const fs::path obj = dir.WriteFile(
        "Models/box.obj", "mtllib  /etc/box.mtl \nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    EXPECT_EQ(ImportMessage([&] { Model(obj.string(), true); }),
              "box.obj: refused the material library \"/etc/box.mtl\": it is an absolute path; "
              "only files beside the model or below it are read");
}

// Assimp's own test layout: an OBJ whose material library lies in a sub-folder of the OBJ's
// folder (folder/mtl_different_folder.mtl); and a glTF buffer below its model, however written.
TEST(ModelFormatsTest, NeighboursBelowTheModelsFolderAreRead) {
    TempDir dir;
    // The material library lies one folder below the OBJ, and usemtl Wood ties the face to the
    // material it defines.
    const std::string obj = "mtllib folder/mtl_different_folder.mtl\n"
                            "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Wood\nf 1 2 3\n";
    const std::string mtl = "newmtl Wood\nKd 0.5 0.25 0.125\n";
    const fs::path objPath = dir.WriteFile("Models/props/mtl_different_folder.obj", obj);
    dir.WriteFile("Models/props/folder/mtl_different_folder.mtl", mtl);
    const auto materialNames = [](const Model& model) {
        std::vector<std::string> names;
        for (const auto& material : model.Materials()) {
            names.push_back(material->Name());
        }
        return names;
    };
    // Loaded from disk, the library is read from the sub-folder and its Wood material appears
    // among the model's materials.
    const std::vector<std::string> fromFolder = materialNames(Model(objPath.string(), true));
    EXPECT_NE(std::find(fromFolder.begin(), fromFolder.end(), "Wood"), fromFolder.end());

    // From memory the reader is asked for the path relative to the model, forward slashes.
    std::vector<std::string> asked;
    // Records each name it is asked for and fills bytes every time, but reports success only for
    // the exact path relative to the model. Wood appears only if the engine asks in that form,
    // with forward slashes.
    const ModelNeighbourReader reader = [&](const std::string& name,
                                            std::vector<unsigned char>& bytes) {
        asked.push_back(name);
        bytes.assign(mtl.begin(), mtl.end());
        return name == "folder/mtl_different_folder.mtl";
    };
    const std::vector<std::string> fromMemory = materialNames(Model(
        "mtl_different_folder.obj", std::vector<unsigned char>(obj.begin(), obj.end()), true,
        reader));
    EXPECT_NE(std::find(fromMemory.begin(), fromMemory.end(), "Wood"), fromMemory.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), "folder/mtl_different_folder.mtl"),
              asked.end());

    std::vector<unsigned char> buffer;
    const std::string text = test::GltfText(TriangleScene("Triangle"), "REFERENCE", buffer);
    dir.WriteFile("Models/sub/deeper/inside.bin", buffer);
    // Four spellings of one file below the model: plain, with a leading ./, with backslashes, and
    // with ./ and a doubled slash inside. All must be accepted and import the triangle.
    for (const char* reference : {"sub/deeper/inside.bin", "./sub/deeper/inside.bin",
                                  "sub\\deeper\\inside.bin", "sub/./deeper//inside.bin"}) {
        SCOPED_TRACE(reference);
        nlohmann::json document = nlohmann::json::parse(text);
        document["buffers"][0]["uri"] = reference;
        const fs::path file = dir.WriteFile("Models/crate.gltf", document.dump());
        const Model model(file.string(), true);
        ASSERT_EQ(model.Meshes().size(), 1u);
        EXPECT_EQ(model.Meshes()[0]->Vertices().size(), 3u);
    }
}

// A glTF document around the given node list, and the same as a GLB.
std::string GltfWithNodes(const std::string& nodes) {
    // Scene 0 is rooted at node 0 alone, so the node list decides everything below it.
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":)" + nodes +
           "}";
}

// Wraps JSON text in a one-chunk binary container. The text is padded with spaces to a multiple of
// four, then five little-endian 32-bit words precede it: a fixed tag, version 2, the total length,
// the chunk length and a fixed chunk tag. For 37 bytes of JSON, padding gives 40, the total length
// is 20 + 40 = 60, and the chunk length is 40.
std::vector<unsigned char> GlbAround(std::string text) {
    while (text.size() % 4 != 0) {
        text.push_back(' ');
    }
    std::vector<unsigned char> glb;
    // Writes the low byte first by shifting 0, 8, 16 and 24, so 60 becomes the bytes 3C 00 00 00.
    auto put = [&glb](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            glb.push_back(static_cast<unsigned char>(value >> shift));
        }
    };
    put(0x46546C67);
    put(2);
    put(static_cast<uint32_t>(20 + text.size()));
    put(static_cast<uint32_t>(text.size()));
    put(0x4E4F534A);
    glb.insert(glb.end(), text.begin(), text.end());
    return glb;
}

// Chains of `levels` nodes, node i the parent of node i + 1; with `fanOut` two nodes per level,
// each parent of both nodes of the next.
std::string NodeList(size_t levels, bool fanOut) {
    // Nodes are numbered level * width + k. With fan-out, 3 levels give nodes 0 to 5: nodes 0 and
    // 1 list children [2,3], nodes 2 and 3 list [4,5], and nodes 4 and 5 have none.
    std::string nodes = "[";
    const size_t width = fanOut ? 2 : 1;
    for (size_t level = 0; level < levels; ++level) {
        for (size_t k = 0; k < width; ++k) {
            // Only the first node written (level 0, k 0) has no leading comma.
            nodes += level + k == 0 ? "{" : ",{";
            // The last level gets no children key.
            if (level + 1 < levels) {
                nodes += "\"children\":[" + std::to_string((level + 1) * width);
                if (fanOut) {
                    nodes += "," + std::to_string((level + 1) * width + 1);
                }
                nodes += "]";
            }
            nodes += "}";
        }
    }
    return nodes + "]";
}

// Shapes Assimp 5.2's glTF reader would recurse on without end or copy without bound.
TEST(ModelFormatsTest, UnsafeGltfShapesAreRefusedBeforeImport) {
    struct Case {
        const char* name;
        std::string text;
        std::string problem;
    };
    // 300 nested arrays inside the extras object put the JSON past the 256-level limit the
    // expected message names.
    const std::string deep = std::string(300, '[') + std::string(300, ']');
    // With fan-out every node is copied under both parents, so copies double per level and 30
    // levels far exceed 4096. The chain of 2000 trips the 1024-level depth limit instead. The
    // node-1 loop is named by the first node found on it.
    const Case cases[] = {
        {"JSON nested 300 levels", R"({"asset":{"version":"2.0"},"extras":)" + deep + "}",
         "its JSON nests deeper than 256 levels, which would overflow the importer's stack"},
        {"node its own child", GltfWithNodes(R"([{"children":[0]}])"),
         "glTF node 0 is its own ancestor (its children lead back to it), which the importer "
         "would follow without end"},
        {"loop of two", GltfWithNodes(R"([{"children":[1]},{"children":[2]},{"children":[1]}])"),
         "glTF node 1 is its own ancestor (its children lead back to it), which the importer "
         "would follow without end"},
        {"glTF 1 loop", R"({"asset":{"version":"1.0"},"nodes":{"a":{"children":["b"]},)"
                        R"("b":{"children":["a"]}}})",
         "glTF node 0 is its own ancestor (its children lead back to it), which the importer "
         "would follow without end"},
        {"chain of 2000 nodes", GltfWithNodes(NodeList(2000, false)),
         "its node hierarchy is deeper than 1024 levels, which would overflow the importer's "
         "stack"},
        {"30 levels of shared nodes", GltfWithNodes(NodeList(30, true)),
         "its nodes, linked under several parents, would make more than 4096 scene nodes (the "
         "importer copies a node under every parent)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> bytes(c.text.begin(), c.text.end());
        // The empty reader gives no neighbours; none is needed, since each refusal comes from the
        // document alone. The same text wrapped as GLB must give the same problem under the name
        // bad.glb.
        EXPECT_EQ(ImportMessage([&] { Model("bad.gltf", bytes, true, {}); }),
                  "bad.gltf: " + c.problem);
        EXPECT_EQ(ImportMessage([&] { Model("bad.glb", GlbAround(c.text), true, {}); }),
                  "bad.glb: " + c.problem);
    }
    // Within the limits the importer has its say: a chain of 1000 and 10 shared levels.
    for (const std::string& nodes : {NodeList(1000, false), NodeList(10, true)}) {
        const std::string text = GltfWithNodes(nodes);
        const std::string message = ImportMessage(
            [&] { Model("fine.gltf", std::vector<unsigned char>(text.begin(), text.end()), true, {}); });
        EXPECT_EQ(message.find("fine.gltf: "), std::string::npos) << message;
    }
}

TEST(ModelFormatsTest, DataUrisAreRead) {
    TempDir dir;
    std::vector<unsigned char> buffer;
    // With an empty uri the text carries the buffer as a base64 data URI, as the assertion checks.
    const std::string text = test::GltfText(TriangleScene("Triangle"), "", buffer);
    ASSERT_NE(text.find("\"data:application/octet-stream;base64,"), std::string::npos);
    const fs::path file = dir.WriteFile("embedded.gltf", text);
    const Model model(file.string(), true);
    ASSERT_EQ(model.Meshes().size(), 1u);
    EXPECT_EQ(model.Meshes()[0]->Vertices().size(), 3u);
    // From memory, with no neighbours at all.
    const Model fromMemory("embedded.gltf", test::ReadFileBytes(file), true, {});
    EXPECT_EQ(fromMemory.Meshes()[0]->Vertices().size(), 3u);
}

// From memory, the neighbours come from the reader and nowhere else: not from the working
// folder, even when the file is there.
TEST(ModelFormatsTest, NeighboursFromMemoryComeOnlyFromTheReader) {
    TempDir dir;
    test::WriteGltf(test::CubeScene(), dir.Path() / "crate.gltf");
    test::WriteObj(test::CubeScene(), dir.Path() / "box.obj");
    const std::vector<unsigned char> gltf = test::ReadFileBytes(dir.Path() / "crate.gltf");
    const std::vector<unsigned char> bin = test::ReadFileBytes(dir.Path() / "crate.bin");
    // The working folder now holds crate.bin and the box.mtl written by the OBJ writer, so any
    // fallback to it would find them. The previous working folder returns when cwd leaves scope.
    test::ScopedCurrentPath cwd(dir.Path());

    std::vector<std::string> asked;
    const ModelNeighbourReader reader = [&](const std::string& name,
                                            std::vector<unsigned char>& bytes) {
        asked.push_back(name);
        // Serves only crate.bin; every other name, box.mtl included, is reported as not found.
        if (name != "crate.bin") {
            return false;
        }
        bytes = bin;
        return true;
    };
    const Model model("crate.gltf", gltf, true, reader);
    ASSERT_EQ(model.Meshes().size(), 1u);
    EXPECT_EQ(model.Meshes()[0]->Vertices().size(), 24u);
    EXPECT_NE(std::find(asked.begin(), asked.end(), "crate.bin"), asked.end());

    // With no reader the buffer cannot be found, even though crate.bin sits in the working folder,
    // and the message names it.
    const std::string missing = ImportMessage([&] { Model("crate.gltf", gltf, true, {}); });
    EXPECT_NE(missing, "(no exception)");
    EXPECT_NE(missing.find("crate.bin"), std::string::npos) << missing;

    // An OBJ without its library still loads (Assimp falls back to a default material).
    const std::vector<unsigned char> obj = test::ReadFileBytes(dir.Path() / "box.obj");
    asked.clear();
    const Model box("box.obj", obj, true, reader);
    EXPECT_EQ(box.Meshes()[0]->Vertices().size(), 24u);
    EXPECT_NE(std::find(asked.begin(), asked.end(), "box.mtl"), asked.end());

    // The extension of the given name picks the format. glTF bytes under a .dae name are refused
    // before import, with the list of extensions that are read.
    EXPECT_EQ(ImportMessage([&] { Model("crate.dae", gltf, true, reader); }),
              "crate.dae: not a model format the engine reads (.fbx, .glb, .gltf, .obj)");
}

class ModelFormatsCacheTest : public ::testing::Test {
protected:
    // Returns the position count of the cached mesh resources for a model stem, or 0 when the
    // cache has none, so an absent model fails as a count mismatch instead of a null dereference.
    size_t Vertices(const std::string& name) {
        const auto mesh = mCache.GetMeshResources(name);
        return mesh != nullptr ? mesh->GetPositions().size() : 0;
    }
    // "dup" in four formats with different vertex counts: 3 (fbx), 4 (glb), 24 (gltf), 6 (obj).
    void WriteModels(const fs::path& models) {
        test::WriteGltf(test::CubeScene(), models / "crate.gltf");
        test::WriteGlb(TwoMeshScene(), models / "panel.glb");
        test::WriteObj(test::CubeScene(), models / "box.obj");
        test::WriteFbx(TriangleScene("Triangle"), models / "dup.fbx");
        // Keeping only the first mesh of TwoMeshScene leaves the four-vertex quad.
        FixtureScene quad = TwoMeshScene();
        quad.meshes.resize(1);
        test::WriteGlb(quad, models / "dup.glb");
        test::WriteGltf(test::CubeScene(), models / "dup.gltf");
        // Two separate triangles in one mesh, six positions, which is why the OBJ copies count 6.
        FixtureScene two = TriangleScene("Two");
        two.meshes[0].positions.push_back({5, 5, 5});
        two.meshes[0].positions.push_back({6, 5, 5});
        two.meshes[0].positions.push_back({5, 6, 5});
        two.meshes[0].faces.push_back({3, 4, 5});
        test::WriteObj(two, models / "dup.obj");
        // later exists only as .obj and .glb, and ExpectModels wants the .glb's 4 even though the
        // OBJ is written first.
        test::WriteObj(two, models / "later.obj");
        test::WriteGlb(quad, models / "later.glb");
    }
    void ExpectModels() {
        EXPECT_EQ(Vertices("crate"), 24u);
        EXPECT_EQ(Vertices("panel"), 4u);
        EXPECT_EQ(Vertices("box"), 24u);
        // A shared stem goes to the first of .fbx, .glb, .gltf, .obj.
        EXPECT_EQ(Vertices("dup"), 3u);
        EXPECT_EQ(Vertices("later"), 4u);
        // Neighbours are not models.
        EXPECT_EQ(mCache.GetMeshResources("crate.bin"), nullptr);
        EXPECT_EQ(mCache.GetMeshResources("box.mtl"), nullptr);
    }

    // Declared before mCache, which is built with its address, so the renderer is constructed
    // first and destroyed last. mDir also outlives mCache, since members are destroyed in reverse
    // order.
    test::RecordingRenderer mRenderer;
    TempDir mDir;
    ModelCache mCache{&mRenderer};
};

TEST_F(ModelFormatsCacheTest, FolderLoadsEveryFormatWithItsNeighbours) {
    WriteModels(mDir.Path() / "Models");
    mCache.LoadModelsFromFolder((mDir.Path() / "Models").string());
    ExpectModels();
    // Exact extensions, as for FBX.
    test::WriteGlb(TwoMeshScene(), mDir.Path() / "Upper.GLB");
    EXPECT_EQ(mCache.UploadModelToRAM((mDir.Path() / "Upper.GLB").string()), "");
    EXPECT_EQ(mCache.UploadModelToRAM((mDir.Path() / "Models/box.mtl").string()), "");
}

// Packs the models with the tool, then drops the loose files: only the archive remains.
// The archive index is kept for the life of the process; ctest runs each TEST in its own.
TEST_F(ModelFormatsCacheTest, ArchiveLoadsEveryFormatWithNeighboursFromTheArchive) {
    const fs::path content = mDir.Path() / "Content";
    WriteModels(content / "Models");
    TempDir scratch;
    // The tool packs the content folder and writes Pack.json inside it. The index is read to
    // confirm neighbours were packed under their folder-relative names.
    const test::ToolRun run = test::RunPackTool({content.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<unsigned char> indexBytes = test::ReadFileBytes(content / "Pack.json");
    const nlohmann::json index = nlohmann::json::parse(indexBytes.begin(), indexBytes.end());
    EXPECT_EQ(index.count("Models/crate.bin"), 1u);
    EXPECT_EQ(index.count("Models/box.mtl"), 1u);
    // With the loose models removed, only the archive remains, so every load below, neighbours
    // included, must come from it.
    fs::remove_all(content / "Models");

    // LoadModelsFromPackage runs with the temporary root as the working folder.
    test::ScopedCurrentPath cwd(mDir.Path());
    mCache.LoadModelsFromPackage();
    ExpectModels();
}

// A buffer missing from the archive is missing, even with a file of its name on disk beside
// the archive, in the models folder and in the working folder.
TEST_F(ModelFormatsCacheTest, ArchiveNeverReadsNeighboursFromDisk) {
    const fs::path content = mDir.Path() / "Content";
    test::WriteGltf(TriangleScene("Lost"), content / "Models/lost.gltf");
    TempDir scratch;
    const test::ToolRun run = test::RunPackTool({content.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::vector<unsigned char> indexBytes = test::ReadFileBytes(content / "Pack.json");
    nlohmann::json index = nlohmann::json::parse(indexBytes.begin(), indexBytes.end());
    // The rewritten index no longer lists the buffer, while lost.gltf stays listed.
    ASSERT_EQ(index.erase("Models/lost.bin"), 1u);
    mDir.WriteFile("Content/Pack.json", index.dump());
    // Copies of the buffer now lie beside the archive and in the working folder, and one stays in
    // Models where the pack left it. Only lost.gltf is removed from disk, so the model itself must
    // come from the archive.
    fs::copy_file(content / "Models/lost.bin", content / "lost.bin");
    fs::copy_file(content / "Models/lost.bin", mDir.Path() / "lost.bin");
    fs::remove(content / "Models/lost.gltf");

    test::ScopedCurrentPath cwd(mDir.Path());
    // ImportMessage catches only runtime_error, so the load must fail with that type and name
    // lost.bin. No mesh may then be kept under the stem lost.
    const std::string message = ImportMessage([&] { mCache.LoadModelsFromPackage(); });
    EXPECT_NE(message.find("lost.bin"), std::string::npos) << message;
    EXPECT_EQ(mCache.GetMeshResources("lost"), nullptr);
}

} // namespace
} // namespace lorvane
