/*
 * Builds one content tree of textures, models and a font under a temporary working directory and
 * checks that loading it from its folders and from the archive the pack tool makes give the same
 * names. LoadEverything makes fresh caches on each call, loads either the folders or the package,
 * then asks for a fixed list of names and records only those that resolve. The test loads the
 * folders first, runs the pack tool, deletes the source folders and loads again, so the second
 * load can only come from the archive.
 */
#include "font_cache.h"
#include "image_data.h"
#include "image_data_gpu.h"
#include "mesh_data_gpu.h"
#include "model_cache.h"
#include "texture_cache.h"

#include "model_fixtures.h"
#include "pack_tool.h"
#include "recording_doubles.h"
#include "test_support.h"
#include "texture_fixtures.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace lorvane {
namespace {

namespace fs = boost::filesystem;

// Copied into the tree as Fonts/ui/Title.ttf, so the test needs this file on the host; copy_file
// throws when it is missing.
const fs::path kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Texture name to width, model name to vertex count: what a loader made of a content tree.
struct Loaded {
    std::map<std::string, unsigned> textures;
    std::map<std::string, size_t> models;
    // Whether "ui/Title" at size 12 gave an atlas.
    bool fontFound = false;
};

// Loads the tree below the working directory's Content folder, or its archive when there is
// one, asking for every name the tree could give.
Loaded LoadEverything(bool fromArchive, const std::vector<std::string>& textureNames,
                      const std::vector<std::string>& modelNames) {
    // The caches take the renderer by pointer; being declared first, it is destroyed after them.
    test::RecordingRenderer renderer;
    TextureCache textures(&renderer);
    ModelCache models(&renderer);
    FontCache fonts(&textures);
    if (fromArchive) {
        textures.LoadTexturesFromPackage();
        models.LoadModelsFromPackage();
    } else {
        textures.LoadTexturesFromFolder((fs::current_path() / "Content/Textures").string());
        models.LoadModelsFromFolder((fs::current_path() / "Content/Models").string());
    }
    Loaded loaded;
    // A name that does not resolve leaves no entry, so comparing whole maps checks the names that
    // must fail as well as the ones that must load.
    for (const std::string& name : textureNames) {
        if (const auto texture = textures.GetTextureResources(name)) {
            // Each fixture has its own width (the first Pattern argument), so the width tells
            // which file got the name: "ui/same" mapping to 7 means the .jpg won over the 8-wide
            // .png.
            loaded.textures[name] = texture->GetCpuImageData().GetWidth();
        }
    }
    for (const std::string& name : modelNames) {
        if (const auto mesh = models.GetMeshResources(name)) {
            // The cube fixture gives 24 positions and box.obj gives 3, so the count also tells the
            // formats apart.
            loaded.models[name] = mesh->GetPositions().size();
        }
    }
    loaded.fontFound = fonts.GetFontAtlas("ui/Title", 12) != nullptr;
    textures.ReleaseAll();
    return loaded;
}

// The archive index is kept for the life of the process; ctest runs each TEST in its own.
TEST(ContentTreeTest, FolderAndArchiveGiveTheSameNamesToEveryFileOfTheTree) {
    const test::TempDir dir;
    // The package loads look below the working directory, so the tree is built there.
    const test::ScopedCurrentPath cwd(dir.Path());
    dir.WriteFile("Content/Textures/top.png", test::PatternPng(2, 1, 1));
    dir.WriteFile("Content/Textures/ui/button.png", test::PatternPng(3, 1, 2));
    // Differs from ui/button only in case and extension, and both must keep their own name.
    dir.WriteFile("Content/Textures/ui/Button.jpg", test::PatternJpeg(4, 4, 3));
    dir.WriteFile("Content/Textures/ui/icons/ok.png", test::PatternPng(5, 1, 4));
    // The dot belongs to the folder name, and the name "a.b/c" must keep it.
    dir.WriteFile("Content/Textures/a.b/c.png", test::PatternPng(6, 1, 5));
    // One name for two files: the first in byte order keeps it, on both sides.
    dir.WriteFile("Content/Textures/ui/same.jpg", test::PatternJpeg(7, 7, 6));
    dir.WriteFile("Content/Textures/ui/same.png", test::PatternPng(8, 1, 7));

    // A glTF buffer and an OBJ library in folders below their models' own.
    std::vector<unsigned char> buffer;
    // The buffer's path is relative to the .gltf, so it must resolve to props/bin/crate.bin on
    // both sides.
    const std::string gltf = test::GltfText(test::CubeScene(), "bin/crate.bin", buffer);
    dir.WriteFile("Content/Models/props/crate.gltf", gltf);
    dir.WriteFile("Content/Models/props/bin/crate.bin", buffer);
    dir.WriteFile("Content/Models/props/box.obj",
                  "mtllib materials/box.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Wood\nf 1 2 3\n");
    dir.WriteFile("Content/Models/props/materials/box.mtl", "newmtl Wood\nKd 1 0 0\n");
    test::WriteFbx(test::CubeScene(), dir.Path() / "Content/Models/cube.fbx");
    // The same file at two depths must give the two names "cube" and "props/deep/cube".
    test::WriteFbx(test::CubeScene(), dir.Path() / "Content/Models/props/deep/cube.fbx");
    fs::create_directories(dir.Path() / "Content/Fonts/ui");
    fs::copy_file(kSystemFont, dir.Path() / "Content/Fonts/ui/Title.ttf");

    const std::vector<std::string> textureNames = {
        "top", "ui/button", "ui/Button", "ui/icons/ok", "a.b/c", "ui/same",
        // Never names: stems alone, extensions, other slashes, a leading one.
        "button", "ok", "c", "ui/button.png", "ui\\button", "/top", "./top"};
    // The last five are never names: bare stems, the buffer and the material library are not
    // models.
    const std::vector<std::string> modelNames = {
        "props/crate",     "props/box",       "cube",
        "props/deep/cube", "crate",           "box",
        "deep/cube",       "props/bin/crate", "props/materials/box"};
    const Loaded folder = LoadEverything(false, textureNames, modelNames);
    const std::map<std::string, unsigned> expectedTextures = {{"top", 2},       {"ui/button", 3},
                                                              {"ui/Button", 4}, {"ui/icons/ok", 5},
                                                              {"a.b/c", 6},     {"ui/same", 7}};
    EXPECT_EQ(folder.textures, expectedTextures);
    const std::map<std::string, size_t> expectedModels = {
        {"props/crate", 24}, {"props/box", 3}, {"cube", 24}, {"props/deep/cube", 24}};
    EXPECT_EQ(folder.models, expectedModels);
    EXPECT_TRUE(folder.fontFound);

    const test::TempDir scratch;
    const test::ToolRun run =
        test::RunPackTool({(dir.Path() / "Content").string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The duplicate is reported by the tool, naming the file kept and the name they share.
    EXPECT_NE(run.err.find("skipped Textures/ui/same.png: Textures/ui/same.jpg has the same name "
                           "\"ui/same\" and only one texture of a name is loaded"),
              std::string::npos)
        << run.err;
    // Buffers, libraries and nested models are packed without any warning.
    EXPECT_EQ(run.err.find("Models/"), std::string::npos) << run.err;
    // Entries keep their paths below the content folder.
    const std::vector<unsigned char> indexBytes =
        test::ReadFileBytes(dir.Path() / "Content/Pack.json");
    const nlohmann::json index = nlohmann::json::parse(indexBytes.begin(), indexBytes.end());
    for (const char* entry :
         {"Textures/ui/icons/ok.png", "Textures/a.b/c.png", "Models/props/bin/crate.bin",
          "Models/props/materials/box.mtl", "Models/props/deep/cube.fbx", "Fonts/ui/Title.ttf"}) {
        // Support files are packed too, under their path relative to Content with forward slashes.
        EXPECT_EQ(index.count(entry), 1u) << entry;
    }
    for (const char* folderName : {"Textures", "Models", "Fonts"}) {
        // Pack.json sits directly in Content and survives, so the archive load still finds its
        // index.
        fs::remove_all(dir.Path() / "Content" / folderName);
    }

    const Loaded archive = LoadEverything(true, textureNames, modelNames);
    EXPECT_EQ(archive.textures, folder.textures);
    EXPECT_EQ(archive.models, folder.models);
    EXPECT_TRUE(archive.fontFound);
}

} // namespace
} // namespace lorvane
