// A textured binary glTF drawn from the loose model folder and from the archive.

#include "image_data.h"

#include "model_fixtures.h"
#include "pack_tool.h"
#include "scene_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::ProjectRoot;
using test::TestApp;
using test::TestScene;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;

// A square facing the reset camera (-X), its UVs covering the whole texture, with the PNG it
// names embedded: the engine draws it with the material's texture, so the image only has to
// survive the import.
test::FixtureScene TexturedSquare() {
    test::FixtureMesh square;
    square.name = "Square";
    square.positions = {{-0.5f, 0.5f, -0.5f}, {-0.5f, -0.5f, -0.5f}, {-0.5f, -0.5f, 0.5f},
                        {-0.5f, 0.5f, 0.5f}};
    square.normals.assign(4, {-1.0f, 0.0f, 0.0f});
    square.uvChannels = {{{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}};
    square.faces = {{0, 1, 2, 3}};
    test::FixtureScene scene;
    scene.meshes = {square};
    test::FixtureMaterial material;
    material.name = "Skin";
    material.textures = {{1 /* diffuse */, {"skin.png"}}};
    scene.materials = {material};
    return scene;
}

bool IsBlack(const uint8_t* p) {
    return p[0] < 8 && p[1] < 8 && p[2] < 8;
}

class ModelFormatsRenderingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The texture the material samples: quadrants, so a flipped or turned square shows.
        const fs::path textures = mLoose.Root() / "Content" / "Textures";
        test::Quadrants(64).WritePngFile((textures / "test_cube_color.png").string().c_str());
        const fs::path png = mLoose.Root() / "skin.png";
        test::Quadrants(8).WritePngFile(png.string().c_str());
        // The fixture's cube mesh comes from this file instead of its FBX.
        const fs::path models = mLoose.Root() / "Content" / "Models";
        fs::remove(models / "cube.fbx");
        test::WriteGlb(TexturedSquare(), models / "cube.glb",
                       {{"skin.png", test::ReadFileBytes(png)}});
        fs::remove(png);
    }

    // Draws the square in front of the reset camera from the root and reads the window back.
    test::WindowPixels Draw(const fs::path& root, const std::string& sceneName) {
        test::ScopedCurrentPath cwd(root / "Binaries" / "Release");
        test::CapturedOutput err(2);
        test::WindowPixels pixels;
        {
            TestApp app(kWidth, kHeight);
            test::RegisterTestScene(sceneName, [](TestScene& scene) {
                scene.UseCamera3D();
                scene.AddCube(4.0f);
            });
            app.Initialize();
            app.Scenes().LoadScene(sceneName);
            app.Run();
            pixels = test::ReadWindowPixels(app.Window());
            app.Shutdown();
        }
        const std::string text = err.Text();
        std::fwrite(text.data(), 1, text.size(), stderr);
        EXPECT_TRUE(test::ValidationMessages(text).empty()) << "validation messages reported";
        return pixels;
    }

    ProjectRoot mLoose;
};

TEST_F(ModelFormatsRenderingTest, TexturedGlbLooksTheSameFromTheFolderAndTheArchive) {
    // The packed root holds only the archive beside the binaries; run it first, so the archive
    // index the process keeps is the one of that root.
    test::TempDir packed;
    const fs::path packedRoot = packed.Path() / "Project";
    test::CopyFolder(mLoose.Root(), packedRoot);
    const fs::path content = packedRoot / "Content";
    test::TempDir scratch;
    const test::ToolRun run = test::RunPackTool({content.string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* folder : {"Models", "Textures", "Shaders"}) {
        fs::remove_all(content / folder);
    }
    const test::WindowPixels fromArchive = Draw(packedRoot, "SquareFromArchive");
    const test::WindowPixels fromFolder = Draw(mLoose.Root(), "SquareFromFolder");

    ASSERT_EQ(fromFolder.width, kWidth);
    ASSERT_EQ(fromFolder.height, kHeight);
    // The square fills the middle with four differently coloured quadrants.
    const int offset = 25;
    std::vector<uint32_t> colours;
    for (const int dy : {-offset, offset}) {
        for (const int dx : {-offset, offset}) {
            const uint8_t* p = fromFolder.At(kWidth / 2 + dx, kHeight / 2 + dy);
            EXPECT_FALSE(IsBlack(p)) << dx << "," << dy;
            colours.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        }
    }
    std::sort(colours.begin(), colours.end());
    EXPECT_EQ(std::unique(colours.begin(), colours.end()), colours.end())
        << "the quadrants of the texture do not all show";
    EXPECT_TRUE(IsBlack(fromFolder.At(5, 5)));

    ASSERT_EQ(fromArchive.width, fromFolder.width);
    ASSERT_EQ(fromArchive.height, fromFolder.height);
    size_t differing = 0;
    for (size_t i = 0; i < fromFolder.rgba.size(); ++i) {
        differing += fromFolder.rgba[i] != fromArchive.rgba[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "the archive's picture differs from the folder's";
}

} // namespace
} // namespace lorvane
