/*
 * Checks what Model keeps from an import, using FBX fixtures written by the test helpers: mesh
 * streams, triangulated indices, flipped UVs, mesh order, materials with their textures keyed by
 * TextureType, and the exact error text on failure. It also checks the Enum range over
 * TextureType, its fixed numeric values and the behaviour of its end iterator. Results are
 * compared with the fixture data, each vertex matched back by position because import may reorder
 * vertices, or with what a plain Assimp importer reports for the same input.
 */
#include "mesh.h"
#include "model.h"
#include "model_material.h"
#include "utility.h"

#include "model_fixtures.h"
#include "test_support.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace lorvane {
namespace {

using test::FixtureMaterial;
using test::FixtureMesh;
using test::FixtureScene;

// A unit quad as one four-sided face with every stream the importer reads: normals, tangents
// and bitangents, two UV channels and two colour channels, all different per vertex.
FixtureMesh RichQuad() {
    FixtureMesh mesh;
    mesh.name = "RichQuad";
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Each vertex gets distinct unit vectors, so a stream paired with the wrong vertex fails the
    // comparison. For example, vertex 1's normal (0, 0.6, 0.8) has length 1.
    mesh.normals = {{0, 0, 1}, {0, 0.6f, 0.8f}, {0.6f, 0, 0.8f}, {0, -0.6f, 0.8f}};
    mesh.tangents = {{1, 0, 0}, {0.8f, 0.6f, 0}, {0, 1, 0}, {0.6f, 0.8f, 0}};
    mesh.bitangents = {{0, 1, 0}, {-0.6f, 0.8f, 0}, {-1, 0, 0}, {-0.8f, 0.6f, 0}};
    mesh.uvChannels = {{{0.25f, 0.25f}, {1, 0}, {1, 1}, {0, 0.5f}},
                       {{0.5f, 0.125f}, {0.75f, 0}, {0.75f, 0.875f}, {0, 1}}};
    mesh.colorChannels = {
        {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}},
        {{0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}}};
    mesh.faces = {{0, 1, 2, 3}};
    return mesh;
}

// The same quad with positions only.
FixtureMesh BareQuad() {
    FixtureMesh mesh;
    mesh.name = "BareQuad";
    mesh.positions = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    // One quad face; import turns it into two triangles, six indices.
    mesh.faces = {{0, 1, 2, 3}};
    return mesh;
}

FixtureMesh Triangle(const std::string& name, float z) {
    FixtureMesh mesh;
    mesh.name = name;
    // All three positions share z, so a test can tell meshes apart by the z of their first vertex.
    mesh.positions = {{0, 0, z}, {1, 0, z}, {0, 1, z}};
    mesh.faces = {{0, 1, 2}};
    return mesh;
}

FixtureScene RichScene() {
    FixtureScene scene;
    scene.meshes = {RichQuad()};
    // One material with two diffuse textures in order; the first becomes the base colour texture.
    scene.materials = {{"QuadMaterial", {{aiTextureType_DIFFUSE, {"bricks.png", "moss.jpg"}}}}};
    return scene;
}

// Index of the fixture vertex at the imported position; import may reorder vertices.
size_t SourceVertex(const FixtureMesh& source, const glm::vec3& position) {
    // Matches by exact equality, so it relies on positions coming through import unchanged.
    const auto found = std::find(source.positions.begin(), source.positions.end(), position);
    EXPECT_NE(found, source.positions.end()) << "no fixture vertex at the imported position";
    // On a miss the test has already failed; returning 0 keeps the caller's indexing in range.
    return found == source.positions.end() ? 0 : found - source.positions.begin();
}

class ModelTest : public ::testing::Test {
protected:
    test::TempDir mDir;
};

TEST(EnumTest, TextureTypesHaveTheirFixedValues) {
    // End has the same value as LightMap, 8, so it names the last type, not one past it.
    const std::pair<TextureType, unsigned int> cases[] = {
        {Difffuse, 0},  {SpecularMap, 1},        {Ambient, 2},          {Emissive, 3},
        {Heightmap, 4}, {NormalMap, 5},          {SpecularPowerMap, 6}, {DisplacementMap, 7},
        {LightMap, 8},  {TextureType::Begin, 0}, {TextureType::End, 8},
    };
    for (const auto& [type, value] : cases) {
        EXPECT_EQ(static_cast<unsigned int>(type), value);
    }
    static_assert(std::is_same_v<std::underlying_type_t<TextureType>, unsigned int>);
}

TEST(EnumTest, RangeForVisitsEveryTextureTypeInOrder) {
    std::vector<unsigned int> visited;
    // Range-for over Enum visits all nine values from Begin to End inclusive.
    for (TextureType type : Enum<TextureType>()) {
        visited.push_back(type);
    }
    EXPECT_EQ(visited, (std::vector<unsigned int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(EnumTest, EndStaysAtEndAndCannotBeDereferenced) {
    Enum<TextureType> range;
    auto it = range.end();
    // Incrementing end, pre or post, leaves it equal to end.
    ++it;
    EXPECT_TRUE(it == range.end());
    it++;
    EXPECT_FALSE(it != range.end());
    // Dereferencing end must throw a runtime_error with exactly this text.
    try {
        *it;
        FAIL() << "dereferencing end() did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot dereference end().");
    }

    // Eight steps from begin reach LightMap. A post-increment then returns the old position and
    // moves onto end.
    auto last = range.begin();
    for (int i = 0; i < 8; ++i) {
        ++last;
    }
    EXPECT_EQ(*last, LightMap);
    const auto before = last++;
    EXPECT_EQ(*before, LightMap);
    EXPECT_TRUE(last == range.end());
}

TEST_F(ModelTest, RichMeshKeepsEveryStreamOfTheFile) {
    const FixtureMesh source = RichQuad();
    // Imported without flipping UVs, so UV values compare directly with the fixture's.
    const Model model(test::WriteFbx(RichScene(), mDir.Path() / "rich.fbx").string(), false);

    ASSERT_TRUE(model.HasMeshes());
    ASSERT_EQ(model.Meshes().size(), 1u);
    const Mesh& mesh = *model.Meshes()[0];
    EXPECT_EQ(mesh.Name(), "RichQuad");
    // Linked to the material the file gives it, with its first diffuse texture as base colour.
    ASSERT_NE(mesh.GetMaterial(), nullptr);
    EXPECT_EQ(mesh.GetMaterial()->Name(), "QuadMaterial");
    EXPECT_EQ(mesh.GetMaterial()->BaseColorTexture(), "bricks.png");

    ASSERT_EQ(mesh.Vertices().size(), 4u);
    ASSERT_EQ(mesh.Normals().size(), 4u);
    ASSERT_EQ(mesh.Tangents().size(), 4u);
    ASSERT_EQ(mesh.BiNormals().size(), 4u);
    ASSERT_EQ(mesh.TextureCoordinates().size(), 2u);
    ASSERT_EQ(mesh.VertexColors().size(), 2u);
    for (size_t i = 0; i < mesh.Vertices().size(); ++i) {
        SCOPED_TRACE("vertex " + std::to_string(i));
        // Each imported vertex is mapped back to its fixture index by position before its streams
        // are compared.
        const size_t s = SourceVertex(source, mesh.Vertices()[i]);
        EXPECT_EQ(mesh.Normals()[i], source.normals[s]);
        EXPECT_EQ(mesh.Tangents()[i], source.tangents[s]);
        EXPECT_EQ(mesh.BiNormals()[i], source.bitangents[s]);
        for (size_t c = 0; c < 2; ++c) {
            ASSERT_EQ(mesh.TextureCoordinates()[c].size(), 4u);
            ASSERT_EQ(mesh.VertexColors()[c].size(), 4u);
            // UVs are stored as vec3: the fixture's two components and a zero third.
            EXPECT_EQ(mesh.TextureCoordinates()[c][i], glm::vec3(source.uvChannels[c][s], 0.0f));
            EXPECT_EQ(mesh.VertexColors()[c][i], source.colorChannels[c][s]);
        }
    }
}

TEST_F(ModelTest, QuadFaceBecomesTwoTriangles) {
    const Model model(test::WriteFbx(RichScene(), mDir.Path() / "rich.fbx").string(), false);
    const Mesh& mesh = *model.Meshes()[0];

    // Triangulation splits the one quad into two faces.
    EXPECT_EQ(mesh.FaceCount(), 2u);
    ASSERT_EQ(mesh.Indices().size(), 6u);
    // Two triangles sharing one diagonal cover all four corners.
    const std::set<unsigned int> first(mesh.Indices().begin(), mesh.Indices().begin() + 3);
    const std::set<unsigned int> second(mesh.Indices().begin() + 3, mesh.Indices().end());
    EXPECT_EQ(first.size(), 3u);
    EXPECT_EQ(second.size(), 3u);
    std::set<unsigned int> all = first;
    all.insert(second.begin(), second.end());
    EXPECT_EQ(all, (std::set<unsigned int>{0, 1, 2, 3}));
}

TEST_F(ModelTest, FlippingUVsTurnsEveryVIntoOneMinusV) {
    const std::string path = test::WriteFbx(RichScene(), mDir.Path() / "rich.fbx").string();
    const Model plain(path, false);
    const Model flipped(path, true);
    const Mesh& a = *plain.Meshes()[0];
    const Mesh& b = *flipped.Meshes()[0];

    ASSERT_EQ(a.Vertices(), b.Vertices());
    for (size_t c = 0; c < 2; ++c) {
        for (size_t i = 0; i < a.Vertices().size(); ++i) {
            const glm::vec3 uv = a.TextureCoordinates()[c][i];
            // Flipping maps v to 1 − v and leaves u and the third component alone: (0.25, 0.25)
            // becomes (0.25, 0.75). Both imports must keep the same vertex order for this
            // index-by-index comparison.
            EXPECT_EQ(b.TextureCoordinates()[c][i], glm::vec3(uv.x, 1.0f - uv.y, uv.z));
        }
    }
}

TEST_F(ModelTest, MemoryImportMatchesFileImport) {
    const FixtureScene scene = RichScene();
    const Model fromFile(test::WriteFbx(scene, mDir.Path() / "rich.fbx").string(), true);
    // Imports the same scene from bytes with no file name. Every stream, the indices and the
    // texture lists must match the file import.
    const Model fromMemory(test::FbxBytes(scene), true);

    ASSERT_EQ(fromMemory.Meshes().size(), 1u);
    const Mesh& a = *fromFile.Meshes()[0];
    const Mesh& b = *fromMemory.Meshes()[0];
    EXPECT_EQ(a.Vertices(), b.Vertices());
    EXPECT_EQ(a.Normals(), b.Normals());
    EXPECT_EQ(a.Tangents(), b.Tangents());
    EXPECT_EQ(a.TextureCoordinates(), b.TextureCoordinates());
    EXPECT_EQ(a.VertexColors(), b.VertexColors());
    EXPECT_EQ(a.Indices(), b.Indices());
    ASSERT_EQ(fromMemory.Materials().size(), 1u);
    EXPECT_EQ(fromMemory.Materials()[0]->Textures(), fromFile.Materials()[0]->Textures());
}

TEST_F(ModelTest, BareMeshHasPositionsOnly) {
    FixtureScene scene;
    scene.meshes = {BareQuad()};
    // With no streams in the file, each optional stream stays empty rather than being filled with
    // defaults, while the quad still triangulates to two faces.
    const Model model(test::WriteFbx(scene, mDir.Path() / "bare.fbx").string(), true);

    ASSERT_EQ(model.Meshes().size(), 1u);
    const Mesh& mesh = *model.Meshes()[0];
    EXPECT_EQ(mesh.Vertices().size(), 4u);
    EXPECT_TRUE(mesh.Normals().empty());
    EXPECT_TRUE(mesh.Tangents().empty());
    EXPECT_TRUE(mesh.BiNormals().empty());
    EXPECT_TRUE(mesh.TextureCoordinates().empty());
    EXPECT_TRUE(mesh.VertexColors().empty());
    EXPECT_EQ(mesh.FaceCount(), 2u);
    EXPECT_EQ(mesh.Indices().size(), 6u);
}

TEST_F(ModelTest, FileWithoutMaterialsGetsAssimpsDefaultMaterial) {
    // Assimp gives every scene with meshes a material, so a file declaring none still has one,
    // and it carries no textures.
    FixtureScene scene;
    scene.meshes = {BareQuad()};
    const Model model(test::WriteFbx(scene, mDir.Path() / "bare.fbx").string(), true);

    EXPECT_TRUE(model.HasMeshes());
    ASSERT_EQ(model.Materials().size(), 1u);
    EXPECT_EQ(model.Materials()[0]->Name(), AI_DEFAULT_MATERIAL_NAME);
    EXPECT_TRUE(model.Materials()[0]->Textures().empty());
}

TEST_F(ModelTest, FileWithoutMeshesHasNeitherMeshesNorMaterials) {
    // A scene with no meshes gets no meshes and, unlike the bare quad above, no default material
    // either.
    const Model model(test::WriteFbx(FixtureScene{}, mDir.Path() / "empty.fbx").string(), true);
    EXPECT_FALSE(model.HasMeshes());
    EXPECT_FALSE(model.HasMaterials());
}

TEST_F(ModelTest, MeshesKeepTheOrderOfTheFile) {
    FixtureScene scene;
    scene.meshes = {Triangle("First", 1), BareQuad(), Triangle("Third", 3)};
    const Model model(test::WriteFbx(scene, mDir.Path() / "three.fbx").string(), true);

    ASSERT_EQ(model.Meshes().size(), 3u);
    EXPECT_EQ(model.Meshes()[0]->Name(), "First");
    EXPECT_EQ(model.Meshes()[0]->Vertices()[0].z, 1.0f);
    EXPECT_EQ(model.Meshes()[1]->Name(), "BareQuad");
    EXPECT_EQ(model.Meshes()[1]->Vertices().size(), 4u);
    EXPECT_EQ(model.Meshes()[2]->Name(), "Third");
    EXPECT_EQ(model.Meshes()[2]->Vertices()[0].z, 3.0f);
    for (const auto& mesh : model.Meshes()) {
        // Each mesh refers back, by address, to the Model that owns it.
        EXPECT_EQ(&mesh->GetModel(), &model);
    }
}

TEST_F(ModelTest, TwoDiffuseTexturesKeepTheirOrder) {
    const Model model(test::WriteFbx(RichScene(), mDir.Path() / "rich.fbx").string(), true);

    ASSERT_TRUE(model.HasMaterials());
    ASSERT_EQ(model.Materials().size(), 1u);
    ModelMaterial& material = *model.Materials()[0];
    EXPECT_EQ(material.Name(), "QuadMaterial");
    EXPECT_EQ(&material.GetModel(), &model);
    // Textures is keyed by TextureType; only Difffuse is present, and it keeps both names in file
    // order.
    const auto textures = material.Textures();
    ASSERT_EQ(textures.size(), 1u);
    ASSERT_EQ(textures.count(Difffuse), 1u);
    EXPECT_EQ(textures.at(Difffuse), (std::vector<std::string>{"bricks.png", "moss.jpg"}));
}

TEST_F(ModelTest, EachTextureKindLandsUnderItsTextureType) {
    struct Case {
        unsigned int assimpType;
        TextureType type;
    };
    // FBX has no light-map slot, so LightMap cannot come from a file of this kind.
    const Case cases[] = {
        {aiTextureType_DIFFUSE, Difffuse},
        {aiTextureType_SPECULAR, SpecularMap},
        {aiTextureType_AMBIENT, Ambient},
        {aiTextureType_EMISSIVE, Emissive},
        {aiTextureType_HEIGHT, Heightmap},
        {aiTextureType_NORMALS, NormalMap},
        {aiTextureType_SHININESS, SpecularPowerMap},
        {aiTextureType_DISPLACEMENT, DisplacementMap},
    };
    FixtureScene scene;
    scene.meshes = {BareQuad()};
    scene.materials = {{"AllKinds", {}}};
    for (const Case& c : cases) {
        // Each kind's file name is built from Assimp's numeric type. Two kinds landing under one
        // TextureType would overwrite each other and fail the count.
        scene.materials[0].textures[c.assimpType] = {"kind" + std::to_string(c.assimpType) +
                                                     ".png"};
    }
    const Model model(test::WriteFbx(scene, mDir.Path() / "kinds.fbx").string(), true);

    const auto textures = model.Materials().at(0)->Textures();
    // One entry per case shows no kind was dropped or merged.
    EXPECT_EQ(textures.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE("aiTextureType " + std::to_string(c.assimpType));
        ASSERT_EQ(textures.count(c.type), 1u);
        EXPECT_EQ(textures.at(c.type),
                  std::vector<std::string>{"kind" + std::to_string(c.assimpType) + ".png"});
    }
}

TEST_F(ModelTest, EmptyMaterialBelongsToItsModel) {
    // An empty FBX still gives a Model to own a material built directly, which starts with no name
    // and no textures.
    Model model(test::FbxBytes(FixtureScene{}), false);
    ModelMaterial material(model);
    EXPECT_EQ(&material.GetModel(), &model);
    EXPECT_TRUE(material.Name().empty());
    EXPECT_TRUE(material.Textures().empty());
}

// The message is the importer's own text for the same input.
std::string AssimpFileError(const std::string& path) {
    // ReadFile with flags 0 must fail. The importer's error string is what the engine's exception
    // must carry word for word.
    Assimp::Importer importer;
    EXPECT_EQ(importer.ReadFile(path, 0), nullptr);
    return importer.GetErrorString();
}

std::string AssimpMemoryError(const std::vector<unsigned char>& bytes) {
    Assimp::Importer importer;
    // Reads with the format hint "fbx"; the engine's memory import must report the same text for
    // the same bytes.
    EXPECT_EQ(importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "fbx"), nullptr);
    return importer.GetErrorString();
}

TEST_F(ModelTest, FileImportFailuresCarryTheImportersText) {
    const std::string missing = (mDir.Path() / "missing.fbx").string();
    const std::string garbage =
        mDir.WriteFile("garbage.fbx", std::string("not a model\n")).string();
    struct Case {
        const char* name;
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"missing file", missing, "Unable to open file \"" + missing + "\"."},
        {"corrupt file", garbage, AssimpFileError(garbage)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty expected text would let a blank message pass, so it is ruled out first.
        ASSERT_FALSE(c.expected.empty());
        try {
            Model model(c.path, true);
            FAIL() << "import did not throw";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.expected);
        }
    }
}

TEST_F(ModelTest, MemoryImportFailuresCarryTheImportersText) {
    const std::string text = "; not an FBX file at all\n";
    // Zero bytes is a case too, and must fail with Assimp's text rather than some other error.
    const std::vector<unsigned char> cases[] = {
        std::vector<unsigned char>(text.begin(), text.end()),
        std::vector<unsigned char>(),
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(std::to_string(bytes.size()) + " bytes");
        const std::string expected = AssimpMemoryError(bytes);
        ASSERT_FALSE(expected.empty());
        try {
            Model model(bytes, true);
            FAIL() << "import did not throw";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
}

TEST_F(ModelTest, CubeFixtureCarriesEveryStream) {
    const Model model(test::WriteFbx(test::CubeScene(), mDir.Path() / "cube.fbx").string(), true);
    ASSERT_EQ(model.Meshes().size(), 1u);
    const Mesh& mesh = *model.Meshes()[0];
    // Four vertices per face for six faces gives 24, and two triangles per face gives 12.
    EXPECT_EQ(mesh.Vertices().size(), 24u);
    EXPECT_EQ(mesh.Normals().size(), 24u);
    EXPECT_EQ(mesh.Tangents().size(), 24u);
    EXPECT_EQ(mesh.TextureCoordinates().size(), 1u);
    EXPECT_EQ(mesh.VertexColors().size(), 1u);
    EXPECT_EQ(mesh.FaceCount(), 12u);
    for (size_t i = 0; i < mesh.Vertices().size(); ++i) {
        // Outward normals: each vertex lies half an edge out along its normal.
        EXPECT_FLOAT_EQ(glm::dot(mesh.Vertices()[i], mesh.Normals()[i]), 0.5f);
        // For unit tangent, bitangent and normal, a result of 1 means tangent × bitangent equals
        // the normal, a right-handed frame. Earlier, a vertex at (0.5, 0.5, -0.5) on the face with
        // normal (1, 0, 0) gives the dot 0.5.
        EXPECT_FLOAT_EQ(
            glm::dot(glm::cross(mesh.Tangents()[i], mesh.BiNormals()[i]), mesh.Normals()[i]), 1.0f);
    }
    EXPECT_EQ(model.Materials().at(0)->Name(), "CubeMaterial");
}

} // namespace
} // namespace lorvane
