// Meshes drawn with "Lit3D" in their model file's own materials, from the loose model folder and
// from the archive.

#include "image_data.h"

#include "model_fixtures.h"
#include "pack_tool.h"
#include "scene_fixtures.h"
#include "test_support.h"
#include "texture_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace lorvane {
namespace {

namespace fs = boost::filesystem;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;

// The wall facing the reset camera, its material naming `texture` (none when empty).
test::FixtureScene Tile(const std::string& texture) {
    test::FixtureScene scene = test::SceneOf(test::WallMesh(4.0f));
    scene.materials[0].name = "Paint";
    if (!texture.empty()) {
        scene.materials[0].textures = {{1 /* diffuse */, {texture}}};
    }
    return scene;
}

std::vector<unsigned char> SolidPng(Color color) {
    test::TempDir dir;
    const fs::path png = dir.Path() / "solid.png";
    test::Solid(color).WritePngFile(png.string().c_str());
    return test::ReadFileBytes(png);
}

void WriteBytes(const fs::path& file, const std::vector<unsigned char>& bytes) {
    std::ofstream out(file.string(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

struct Drawn {
    test::WindowPixels pixels;
    std::string err;
    bool textureCached = false;
};

// Draws the model "tile" with Lit3D under white ambient light alone: the picture is the base
// colour, texel x factor.
Drawn DrawTile(const fs::path& root, const std::string& sceneName,
               const std::string& expectedTexture) {
    test::ScopedCurrentPath cwd(root / "Binaries" / "Release");
    test::CapturedOutput err(2);
    Drawn drawn;
    {
        test::TestApp app(kWidth, kHeight);
        test::RegisterTestScene(sceneName, [](test::TestScene& scene) {
            scene.UseCamera3D();
            scene.SceneLighting().ambient = glm::vec3(1.0f);
            scene.SceneLighting().directional.intensity = 0.0f;
            scene.Add3D(std::make_unique<test::MeshOf>(scene.Context(), "Lit3D", "tile"));
        });
        app.Initialize();
        drawn.textureCached =
            app.Scenes().GetRenderResourceContext().textureCache->GetTextureResources(
                expectedTexture) != nullptr;
        app.Scenes().LoadScene(sceneName);
        app.Run();
        drawn.pixels = test::ReadWindowPixels(app.Window());
        app.Shutdown();
    }
    drawn.err = err.Text();
    std::fwrite(drawn.err.data(), 1, drawn.err.size(), stderr);
    EXPECT_TRUE(test::ValidationMessages(drawn.err).empty()) << "validation messages reported";
    return drawn;
}

// Copies the project and packs its content into an archive, keeping nothing loose.
void MakePackedRoot(const fs::path& looseRoot, const fs::path& packedRoot) {
    test::CopyFolder(looseRoot, packedRoot);
    const fs::path content = packedRoot / "Content";
    test::TempDir scratch;
    const test::ToolRun run = test::RunPackTool({content.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* folder : {"Models", "Textures", "Shaders"}) {
        fs::remove_all(content / folder);
    }
}

struct Case {
    const char* name;
    // Writes "tile" into the models folder.
    void (*write)(const fs::path& models);
    // The texture cache's name for the model's texture; empty when it brings none.
    const char* texture;
    glm::vec3 expected;
    // A line the loader must print, or empty.
    const char* message;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// One case per process: a process keeps the archive index of the first root it reads.
class ModelMaterialsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ModelMaterialsTest, MeshDrawsWithItsFilesTextureAndColour) {
    const Case& c = GetParam();
    test::ProjectRoot loose;
    const fs::path models = loose.Root() / "Content" / "Models";
    fs::remove(models / "cube.fbx");
    c.write(models);
    test::TempDir packed;
    const fs::path packedRoot = packed.Path() / "Project";
    ASSERT_NO_FATAL_FAILURE(MakePackedRoot(loose.Root(), packedRoot));
    // The archive first, then the same content from the folder.
    for (const fs::path& root : {packedRoot, loose.Root()}) {
        const bool fromArchive = root == packedRoot;
        SCOPED_TRACE(fromArchive ? "from the archive" : "from the folder");
        const Drawn drawn = DrawTile(root, fromArchive ? "TileFromArchive" : "TileFromFolder",
                                     *c.texture ? c.texture : "no texture");
        EXPECT_EQ(drawn.textureCached, *c.texture != '\0');
        const uint8_t* p = drawn.pixels.At(kWidth / 2, kHeight / 2);
        SCOPED_TRACE("pixel " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
                     std::to_string(p[2]));
        EXPECT_NEAR(p[0], test::SrgbByte(c.expected.r), 4);
        EXPECT_NEAR(p[1], test::SrgbByte(c.expected.g), 4);
        EXPECT_NEAR(p[2], test::SrgbByte(c.expected.b), 4);
        if (*c.message) {
            EXPECT_NE(drawn.err.find(std::string(c.message) + "\n"), std::string::npos);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ModelMaterialsTest,
    ::testing::Values(
        // An image inside the file has no name of its own: it is named by its index.
        Case{"GlbWithItsTextureInside",
             [](const fs::path& models) {
                 test::WriteGlb(Tile("skin.png"), models / "tile.glb",
                                {{"skin.png", SolidPng(Color(0, 255, 0))}});
             },
             "tile/texture0",
             {0.0f, 1.0f, 0.0f},
             ""},
        Case{"GltfWithItsTextureBeside",
             [](const fs::path& models) {
                 test::WriteGltf(Tile("bark.png"), models / "tile.gltf");
                 WriteBytes(models / "bark.png", SolidPng(Color(255, 0, 255)));
             },
             "tile/bark",
             {1.0f, 0.0f, 1.0f},
             ""},
        // The FBX writer gives every material the diffuse colour 0.8, which multiplies the texel.
        Case{"FbxWithItsTextureBeside",
             [](const fs::path& models) {
                 test::WriteFbx(Tile("bark.png"), models / "tile.fbx");
                 WriteBytes(models / "bark.png", SolidPng(Color(255, 0, 255)));
             },
             "tile/bark",
             {0.8f, 0.0f, 0.8f},
             ""},
        Case{"ObjWithADiffuseColour",
             [](const fs::path& models) {
                 std::ofstream(models.string() + "/tile.obj")
                     << test::ObjText(Tile(""), "tile.mtl");
                 std::ofstream(models.string() + "/tile.mtl") << "newmtl Paint\nKd 0.2 0.4 0.8\n";
             },
             "",
             {0.2f, 0.4f, 0.8f},
             ""},
        Case{
            "GltfWhoseTextureIsMissing",
            [](const fs::path& models) { test::WriteGltf(Tile("gone.png"), models / "tile.gltf"); },
            "",
            {1.0f, 1.0f, 1.0f},
            "[ModelCache] model \"tile\": texture \"gone.png\" is missing; the mesh keeps its "
            "base colour alone"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
} // namespace lorvane
