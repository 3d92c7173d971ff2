/*
 * Tests ModelCache, a store of shared MeshDataGpu objects keyed by model name. It loads models
 * from single files, byte buffers, folder trees and a packed archive, and keeps running totals of
 * CPU and GPU bytes. Names come from the file stem; folder loads also keep the sub-folder path.
 * Further tests cover replacing a mesh in place on reload, which model files (and looked-for
 * textures) each model depends on, and how explicit uploads and releases, lazy uploads on first
 * use, and ReleaseAll affect the totals and the handles logged by RecordingRenderer. Fixture files
 * are written into a temporary folder per test.
 */
#include "model_cache.h"

#include "i_mesh_render_resources.h"
#include "i_renderer_observer.h"
#include "mesh_data_gpu.h"

#include "model_fixtures.h"
#include "pack_tool.h"
#include "recording_doubles.h"
#include "test_support.h"
#include "texture_cache.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::FixtureMesh;
using test::FixtureScene;
using test::RecordingRenderer;
using test::TempDir;
using Calls = std::vector<std::string>;

// This model has positions and one face only, so it holds 3 × 12 = 36 vertex bytes and 3 × 4 = 12
// index bytes.
FixtureScene TriangleScene() {
    FixtureMesh mesh;
    mesh.name = "Triangle";
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh.faces = {{0, 1, 2}};
    FixtureScene scene;
    scene.meshes = {mesh};
    return scene;
}

// The cache's RAM total is checked against the sum of this value over the stored meshes.
size_t CpuBytes(const MeshDataGpu& mesh) {
    return mesh.GetCpuVertexBufferSize() + mesh.GetCpuIndexBufferSize();
}

size_t GpuBytes(const MeshDataGpu& mesh) {
    return mesh.GetGpuVertexBufferSize() + mesh.GetGpuIndexBufferSize();
}

// Checks only that the call appears somewhere in the log, not where it appears.
bool Logged(const RecordingRenderer& renderer, const std::string& call) {
    const Calls& calls = renderer.meshLog.calls;
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

class ModelCacheTest : public ::testing::Test {
protected:
    fs::path WriteModel(const FixtureScene& scene, const std::string& relativePath) {
        return test::WriteFbx(scene, mDir.Path() / relativePath);
    }
    // ship (a cube) and tri (a triangle) in the cache beside the quad.
    void LoadShipAndTriangle() {
        // The quad is created first, so "Quad2D", "ship" and "tri" are all stored. Each loaded
        // name is the file's stem.
        mCache.CreateQuad2D();
        ASSERT_EQ(mCache.UploadModelToRAM(WriteModel(test::CubeScene(), "ship.fbx").string()),
                  "ship");
        ASSERT_EQ(mCache.UploadModelToRAM(WriteModel(TriangleScene(), "tri.fbx").string()), "tri");
    }
    // Returns the stored mesh by reference. It is used only with names the test has just loaded.
    MeshDataGpu& Mesh(const std::string& name) { return *mCache.GetMeshResources(name); }

    // Declared first so that it outlives the meshes whose handles log into it.
    RecordingRenderer mRenderer;
    TempDir mDir;
    // Declared after the renderer and folder, so the cache and its meshes are destroyed first.
    ModelCache mCache{&mRenderer};
};

TEST_F(ModelCacheTest, QuadIsCountedInRamOnlyAndAddedAgainWhenReplaced) {
    mCache.CreateQuad2D();
    std::shared_ptr<MeshDataGpu> first = mCache.GetMeshResources("Quad2D");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetCpuVertexBufferSize(), 128u);
    // The quad is counted in RAM (128 + 24 = 152) but is neither uploaded nor given a render
    // handle.
    EXPECT_EQ(mCache.GetSizeInRAM(), 128u + 24u);
    EXPECT_EQ(mCache.GetSizeInGPU(), 0u);
    EXPECT_FALSE(first->IsOnGPU());
    EXPECT_EQ(mRenderer.meshLog.handlesProvided, 0);

    mCache.CreateQuad2D();
    // Replacing the quad stores a new object, and the RAM total grows to 2 × 152 = 304: the
    // earlier quad's bytes stay counted.
    EXPECT_NE(mCache.GetMeshResources("Quad2D"), first);
    EXPECT_EQ(mCache.GetSizeInRAM(), 2 * (128u + 24u));
}

// Sub-folders are read too: a model there is named by its path below the folder.
TEST_F(ModelCacheTest, FolderLoadsOnlyModelFilesOfTheFolderTreeIntoRam) {
    mCache.CreateQuad2D();
    const std::shared_ptr<MeshDataGpu> quad = mCache.GetMeshResources("Quad2D");
    WriteModel(test::CubeScene(), "Models/ship.fbx");
    // The other files under Models probe the rules. SHIP.FBX yields no "SHIP" entry. ship.obj and
    // Quad2D.fbx have names already taken. sub.fbx is a folder, so only the file inside it loads.
    // nested/deep.fbx is found one level down.
    WriteModel(TriangleScene(), "Models/SHIP.FBX");
    WriteModel(TriangleScene(), "Models/ship.obj");
    WriteModel(TriangleScene(), "Models/Quad2D.fbx");
    WriteModel(TriangleScene(), "Models/sub.fbx/inner.fbx");
    WriteModel(TriangleScene(), "Models/nested/deep.fbx");
    WriteModel(TriangleScene(), "Models/tri.fbx");

    mCache.LoadModelsFromFolder((mDir.Path() / "Models").string());

    ASSERT_NE(mCache.GetMeshResources("ship"), nullptr);
    ASSERT_NE(mCache.GetMeshResources("tri"), nullptr);
    ASSERT_NE(mCache.GetMeshResources("nested/deep"), nullptr);
    ASSERT_NE(mCache.GetMeshResources("sub.fbx/inner"), nullptr);
    for (const char* absent : {"SHIP", "ship.obj", "sub", "inner", "nested", "deep", "ship.fbx",
                               "nested/deep.fbx", "sub.fbx", "/nested/deep"}) {
        SCOPED_TRACE(absent);
        EXPECT_EQ(mCache.GetMeshResources(absent), nullptr);
    }
    // The file named like the built-in quad is skipped: the quad keeps its name.
    EXPECT_EQ(mCache.GetMeshResources("Quad2D"), quad);
    // The cube fixture has 24 vertices and, as the upload test shows, 36 indices.
    EXPECT_EQ(Mesh("ship").GetPositions().size(), 24u);
    EXPECT_EQ(mCache.GetSizeInRAM(),
              CpuBytes(*quad) + CpuBytes(Mesh("ship")) + CpuBytes(Mesh("tri")) +
                  CpuBytes(Mesh("nested/deep")) + CpuBytes(Mesh("sub.fbx/inner")));
    // Loading from a folder fills RAM only: nothing is uploaded and no handle is requested.
    EXPECT_EQ(mCache.GetSizeInGPU(), 0u);
    EXPECT_EQ(mRenderer.meshLog.handlesProvided, 0);
}

TEST_F(ModelCacheTest, MissingFolderOrFileLoadsNothingSilently) {
    WriteModel(TriangleScene(), "plain.fbx");
    // Captures the process's standard output and error streams (descriptors 1 and 2), to show that
    // none of these misses prints anything.
    test::CapturedOutput out(1);
    test::CapturedOutput err(2);
    mCache.LoadModelsFromFolder((mDir.Path() / "absent").string());
    // A path to a file, not a folder, loads nothing.
    mCache.LoadModelsFromFolder((mDir.Path() / "plain.fbx").string());
    EXPECT_EQ(mCache.UploadModelToRAM((mDir.Path() / "absent.fbx").string()), "");
    // A path to a folder, not a file, also returns an empty name.
    EXPECT_EQ(mCache.UploadModelToRAM(mDir.Path().string()), "");
    // A file called only ".fbx" has an empty stem and could not be looked up.
    EXPECT_EQ(mCache.UploadModelToRAM(WriteModel(TriangleScene(), ".fbx").string()), "");
    EXPECT_EQ(mCache.GetSizeInRAM(), 0u);
    EXPECT_EQ(mCache.GetMeshResources(""), nullptr);
    EXPECT_EQ(out.Text(), "");
    EXPECT_EQ(err.Text(), "");
}

TEST_F(ModelCacheTest, FirstModelStoredKeepsItsNameAndTheOtherIsNotRead) {
    ASSERT_EQ(mCache.UploadModelToRAM(WriteModel(test::CubeScene(), "a/ship.fbx").string()),
              "ship");
    const size_t ram = mCache.GetSizeInRAM();
    // Not a model at all: reading it would throw.
    const fs::path other = mDir.WriteFile("b/ship.fbx", std::string("not a model"));
    EXPECT_EQ(mCache.UploadModelToRAM(other.string()), "");
    // A byte buffer whose stem is taken is turned down in the same way.
    EXPECT_EQ(mCache.UploadModelToRAM("ship.fbx", test::FbxBytes(TriangleScene())), "");
    EXPECT_EQ(Mesh("ship").GetPositions().size(), 24u);
    EXPECT_EQ(mCache.GetSizeInRAM(), ram);
}

TEST_F(ModelCacheTest, ImportFailurePropagatesAndKeepsEarlierModels) {
    ASSERT_EQ(mCache.UploadModelToRAM(WriteModel(TriangleScene(), "tri.fbx").string()), "tri");
    const size_t ram = mCache.GetSizeInRAM();
    const fs::path broken = mDir.WriteFile("broken.fbx", std::string("not a model"));
    // A failed import throws out of UploadModelToRAM, and neither the name nor any bytes are
    // added.
    EXPECT_THROW(mCache.UploadModelToRAM(broken.string()), std::runtime_error);
    EXPECT_THROW(mCache.UploadModelToRAM("junk.fbx", std::vector<unsigned char>{1, 2, 3}),
                 std::runtime_error);
    EXPECT_EQ(mCache.GetMeshResources("broken"), nullptr);
    EXPECT_EQ(mCache.GetMeshResources("junk"), nullptr);
    EXPECT_NE(mCache.GetMeshResources("tri"), nullptr);
    EXPECT_EQ(mCache.GetSizeInRAM(), ram);
}

// Hot reload's side of the cache: the mesh drawables hold takes the new contents in place, both
// totals follow, a failed import changes nothing, and the files each model read are known.
TEST_F(ModelCacheTest, ReloadReplacesTheMeshInPlaceAndKeepsTheLastGoodOne) {
    LoadShipAndTriangle();
    mCache.UploadModelToGPU("ship");
    const std::shared_ptr<MeshDataGpu> held = mCache.GetMeshResources("ship");
    // This is everything except ship, which lets each check below isolate ship's share of the RAM
    // total.
    const size_t triRam = CpuBytes(Mesh("tri")) + CpuBytes(Mesh("Quad2D"));
    const fs::path shipFile = mDir.Path() / "ship.fbx";

    WriteModel(TriangleScene(), "ship.fbx");
    // The cube in "ship" is replaced by the triangle written over the same file.
    mCache.ReloadModel("ship", shipFile.string());
    // Same shared object: holders of the old pointer see the new triangle, and the change count
    // rises to 1.
    EXPECT_EQ(mCache.GetMeshResources("ship"), held);
    EXPECT_EQ(held->GetChanges(), 1u);
    EXPECT_EQ(held->GetPositions().size(), 3u);
    EXPECT_TRUE(held->IsOnGPU()) << "a mesh on the GPU is replaced there too";
    EXPECT_EQ(mCache.GetSizeInRAM(), triRam + CpuBytes(*held));
    // Only ship was uploaded, so the GPU total is exactly its buffers after the replacement.
    EXPECT_EQ(mCache.GetSizeInGPU(), GpuBytes(*held));

    // Not a model, and a model without a mesh: the triangle stays.
    for (const std::string& text : {std::string("not a model"), test::FbxText(FixtureScene{})}) {
        mDir.WriteFile("ship.fbx", text);
        EXPECT_THROW(mCache.ReloadModel("ship", shipFile.string()), std::runtime_error);
        EXPECT_EQ(held->GetChanges(), 1u);
        EXPECT_EQ(held->GetPositions().size(), 3u);
        EXPECT_EQ(mCache.GetSizeInRAM(), triRam + CpuBytes(*held));
    }

    // An absent name is added.
    mCache.ReloadModel("props/ship", WriteModel(test::CubeScene(), "props/ship.fbx").string());
    ASSERT_NE(mCache.GetMeshResources("props/ship"), nullptr);
    EXPECT_EQ(Mesh("props/ship").GetPositions().size(), 24u);
}

TEST_F(ModelCacheTest, EachModelFromAFileKnowsTheFilesItRead) {
    const fs::path folder = mDir.Path() / "Models";
    test::FixtureScene scene = TriangleScene();
    // The material's texture path is relative to the model's folder; the PNG itself is never
    // written.
    scene.materials = {{"Paint", {{1 /* diffuse */, {"skins/tile.png"}}}}};
    test::WriteGltf(scene, folder / "props" / "tile.gltf");
    // Stored as "tri": the format differs, but the name is still the stem.
    test::WriteObj(scene, folder / "tri.obj");
    TextureCache textures(&mRenderer);
    mCache.SetTextureCache(&textures);
    // A texture cache is set before loading; the test relies on it for the texture path the model
    // looks up.
    mCache.LoadModelsFromFolder(folder.string());
    mCache.UploadModelToRAM("lone.fbx", test::FbxBytes(TriangleScene()));

    const fs::path props = folder / "props";
    EXPECT_EQ(mCache.GetModelFile("props/tile"), (props / "tile.gltf").string());
    // A model read from bytes records no source file.
    EXPECT_EQ(mCache.GetModelFile("lone"), "") << "from bytes: no file";
    EXPECT_EQ(mCache.GetModelsReading((props / "tile.gltf").string()), Calls{"props/tile"});
    // The glTF's companion .bin counts as read by the model, as does the .mtl beside the OBJ
    // below.
    EXPECT_EQ(mCache.GetModelsReading((props / "tile.bin").string()), Calls{"props/tile"});
    // Looked for though missing, so its arrival concerns the model.
    EXPECT_EQ(mCache.GetModelsReading((props / "skins" / "tile.png").string()),
              Calls{"props/tile"});
    EXPECT_EQ(mCache.GetModelsReading((folder / "tri.mtl").string()), Calls{"tri"});
    EXPECT_EQ(mCache.GetModelsReading((folder / "other.png").string()), Calls{});

    // Names a file added later would be loaded under: none for a stem a format taken first has.
    EXPECT_EQ(ModelCache::FolderModelName(folder.string(), "props/tile.gltf"), "props/tile");
    // The gltf already holds "props/tile", so an OBJ with that stem would get no name.
    // "props/.obj" has an empty stem and gets none, and "tri.mtl" gets none either.
    EXPECT_EQ(ModelCache::FolderModelName(folder.string(), "props/tile.obj"), "");
    EXPECT_EQ(ModelCache::FolderModelName(folder.string(), "props/new.obj"), "props/new");
    EXPECT_EQ(ModelCache::FolderModelName(folder.string(), "tri.mtl"), "");
    EXPECT_EQ(ModelCache::FolderModelName(folder.string(), "props/.obj"), "");
}

TEST_F(ModelCacheTest, BytesAreStoredUnderTheStemWithoutAnExtensionTest) {
    // For bytes, the name is the stem alone: the ".bin" extension and the "sub/" folder are both
    // dropped, unlike folder loads, which keep the sub-folder.
    EXPECT_EQ(mCache.UploadModelToRAM("ship.bin", test::FbxBytes(test::CubeScene())), "ship");
    EXPECT_EQ(mCache.UploadModelToRAM("sub/tri.fbx", test::FbxBytes(TriangleScene())), "tri");
    EXPECT_EQ(Mesh("ship").GetPositions().size(), 24u);
    EXPECT_EQ(mCache.GetSizeInRAM(), CpuBytes(Mesh("ship")) + CpuBytes(Mesh("tri")));
}

TEST_F(ModelCacheTest, UploadIsCountedOnceAndReleaseTakesItBack) {
    LoadShipAndTriangle();
    mCache.UploadModelToGPU("tri");
    const size_t before = mCache.GetSizeInGPU();
    EXPECT_EQ(before, GpuBytes(Mesh("tri")));

    mCache.UploadModelToGPU("ship");
    mCache.UploadModelToGPU("ship");
    ASSERT_TRUE(Mesh("ship").IsOnGPU());
    // These are 24 lit vertices of 60 bytes each (1440) and 36 indices of 4 bytes each (144).
    EXPECT_EQ(Mesh("ship").GetGpuVertexBufferSize(), 24u * 60u);
    EXPECT_EQ(Mesh("ship").GetGpuIndexBufferSize(), 36u * 4u);
    // The second UploadModelToGPU adds nothing, so ship is counted once.
    EXPECT_EQ(mCache.GetSizeInGPU(), before + 24u * 60u + 36u * 4u);

    mCache.ReleaseModelFromGPU("ship");
    EXPECT_FALSE(Mesh("ship").IsOnGPU());
    EXPECT_EQ(mCache.GetSizeInGPU(), before);
    mCache.ReleaseModelFromGPU("ship");
    // Releasing a mesh already off the GPU subtracts nothing more.
    EXPECT_EQ(mCache.GetSizeInGPU(), before);
}

TEST_F(ModelCacheTest, UploadsOnFirstUseAreNotCountedNorTakenBack) {
    LoadShipAndTriangle();
    mCache.UploadModelToGPU("tri");
    const size_t counted = mCache.GetSizeInGPU();

    // This lazily uploads ship. The mesh reaches the GPU, but the cache total is not raised.
    IMeshRenderResources* resources = mCache.GetMeshRenderResources("ship");
    ASSERT_NE(resources, nullptr);
    EXPECT_TRUE(resources->IsOnGPU());
    EXPECT_EQ(mCache.GetSizeInGPU(), counted);
    // Already on the GPU: the cache does not upload it again, so it stays uncounted.
    mCache.UploadModelToGPU("ship");
    EXPECT_EQ(mCache.GetSizeInGPU(), counted);

    // Releasing what was never counted leaves the total alone instead of wrapping below zero.
    mCache.ReleaseModelFromGPU("ship");
    EXPECT_FALSE(Mesh("ship").IsOnGPU());
    EXPECT_EQ(mCache.GetSizeInGPU(), counted);
}

TEST_F(ModelCacheTest, AbsentNamesGiveNullAndChangeNothing) {
    LoadShipAndTriangle();
    mCache.UploadModelToGPU("ship");
    const size_t ram = mCache.GetSizeInRAM();
    const size_t gpu = mCache.GetSizeInGPU();
    const int provided = mRenderer.meshLog.handlesProvided;

    // Names are case-sensitive: "Ship" matches nothing, and no lookup, upload or release under it
    // changes any total or requests a handle.
    EXPECT_EQ(mCache.GetMeshResources("Ship"), nullptr);
    EXPECT_EQ(mCache.GetMeshRenderResources("Ship"), nullptr);
    mCache.UploadModelToGPU("Ship");
    mCache.ReleaseModelFromGPU("Ship");

    EXPECT_EQ(mCache.GetMeshResources("Ship"), nullptr);
    EXPECT_EQ(mCache.GetSizeInRAM(), ram);
    EXPECT_EQ(mCache.GetSizeInGPU(), gpu);
    EXPECT_EQ(mRenderer.meshLog.handlesProvided, provided);
    EXPECT_TRUE(Mesh("ship").IsOnGPU());
}

TEST_F(ModelCacheTest, AWindowRebuildLeavesMeshesOnTheGpuWithoutUploadingAgain) {
    LoadShipAndTriangle();
    mCache.UploadModelToGPU("ship");
    mCache.GetMeshRenderResources("tri");
    const size_t gpu = mCache.GetSizeInGPU();
    // Only ship's explicit upload (1440 + 144 bytes) is counted; tri reached the GPU through the
    // lazy path.
    EXPECT_EQ(gpu, 24u * 60u + 36u * 4u);
    const size_t calls = mRenderer.meshLog.calls.size();

    // A rebuild of the window's resources does not reach the meshes: no mesh is registered as an
    // observer, no mesh call is logged, and both meshes stay uploaded.
    mRenderer.RebuildResources();
    EXPECT_TRUE(mRenderer.observers.empty());
    EXPECT_EQ(mRenderer.meshLog.calls.size(), calls) << "a rebuild touched a mesh";
    EXPECT_TRUE(Mesh("ship").IsOnGPU());
    EXPECT_TRUE(Mesh("tri").IsOnGPU());
    EXPECT_EQ(mCache.GetSizeInGPU(), gpu);

    mCache.ReleaseModelFromGPU("ship");
    EXPECT_EQ(mCache.GetSizeInGPU(), 0u);
    // ReleaseAllFromGPU also takes down tri, which was uploaded lazily and never counted.
    mCache.ReleaseAllFromGPU();
    EXPECT_FALSE(Mesh("tri").IsOnGPU());
}

TEST_F(ModelCacheTest, ModelWithoutMeshesNeverReachesTheGpu) {
    // The stem still becomes a name, even though the model has no mesh and adds 0 bytes to RAM.
    ASSERT_EQ(mCache.UploadModelToRAM(WriteModel(FixtureScene{}, "empty.fbx").string()), "empty");
    EXPECT_EQ(mCache.GetSizeInRAM(), 0u);
    mCache.UploadModelToGPU("empty");
    EXPECT_FALSE(Mesh("empty").IsOnGPU());
    EXPECT_EQ(mCache.GetSizeInGPU(), 0u);
    // A handle exists, but it never gets data and stays off the GPU.
    IMeshRenderResources* resources = mCache.GetMeshRenderResources("empty");
    ASSERT_NE(resources, nullptr);
    EXPECT_FALSE(resources->IsOnGPU());
    for (const std::string& call : mRenderer.meshLog.calls) {
        // rfind(prefix, 0) tests whether a call starts with "vertex" or "index", so any buffer
        // upload would show up here.
        EXPECT_EQ(call.rfind("vertex", 0), std::string::npos) << call;
        EXPECT_EQ(call.rfind("index", 0), std::string::npos) << call;
    }
}

TEST_F(ModelCacheTest, ReleaseAllEmptiesTheCacheAndLeavesHeldMeshesToTheirOwners) {
    LoadShipAndTriangle();
    mCache.UploadModelToGPU("ship");
    mCache.UploadModelToGPU("tri");
    std::shared_ptr<MeshDataGpu> held = mCache.GetMeshResources("ship");
    const std::vector<unsigned int> indices = held->GetIndices();
    // Handles are numbered in upload order: ship got 1, tri 2.
    ASSERT_TRUE(Logged(mRenderer, "vertex 1 VertexPositionColorTextureNormalTangent x24"));

    // ReleaseAll empties the cache and both totals. A mesh still held outside the cache stays
    // alive and stays uploaded.
    mCache.ReleaseAll();
    EXPECT_EQ(mCache.GetSizeInRAM(), 0u);
    EXPECT_EQ(mCache.GetSizeInGPU(), 0u);
    for (const char* name : {"Quad2D", "ship", "tri"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mCache.GetMeshResources(name), nullptr);
    }
    // The dropped triangle left the GPU in its destructor; the held ship stays usable there.
    EXPECT_TRUE(Logged(mRenderer, "shutdown 2"));
    EXPECT_TRUE(Logged(mRenderer, "destroy 2"));
    EXPECT_FALSE(Logged(mRenderer, "shutdown 1"));
    EXPECT_TRUE(held->IsOnGPU());
    EXPECT_EQ(held->GetIndices(), indices);

    held.reset();
    EXPECT_TRUE(Logged(mRenderer, "shutdown 1"));
    EXPECT_TRUE(Logged(mRenderer, "destroy 1"));
}

// The archive index is kept for the life of the process; ctest runs each TEST in its own.
TEST_F(ModelCacheTest, PackageLoadsModelEntriesAndReportsUnreadableOnes) {
    WriteModel(test::CubeScene(), "Content/Models/ship.fbx");
    WriteModel(TriangleScene(), "Content/Models/tri.fbx");
    WriteModel(TriangleScene(), "Content/Models/Quad2D.fbx");
    mDir.WriteFile("Content/Textures/tri.png", std::string("not read as a model"));
    // The pack tool writes Content/Pack.json (parsed below) and reports its output; the scratch
    // folder is passed to it as well.
    TempDir scratch;
    const test::ToolRun run =
        test::RunPackTool({(mDir.Path() / "Content").string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    // One entry that points past the end of the data file.
    const fs::path indexPath = mDir.Path() / "Content/Pack.json";
    const std::vector<unsigned char> indexBytes = test::ReadFileBytes(indexPath);
    nlohmann::json index = nlohmann::json::parse(indexBytes.begin(), indexBytes.end());
    // This adds a "Models/broken.fbx" entry whose offset 0 and size 1 << 30 (1 GiB) run past the
    // end of the packed data, so reading it must fail.
    index["Models/broken.fbx"] = {{"offset", 0}, {"size", 1 << 30}};
    mDir.WriteFile("Content/Pack.json", index.dump());
    // The loose files must not be what is read.
    fs::remove_all(mDir.Path() / "Content/Models");

    // The current folder is set to the temporary folder so that LoadModelsFromPackage reads this
    // test's Content/Pack.json.
    test::ScopedCurrentPath cwd(mDir.Path());
    mCache.CreateQuad2D();
    const std::shared_ptr<MeshDataGpu> quad = mCache.GetMeshResources("Quad2D");
    test::CapturedOutput err(2);
    mCache.LoadModelsFromPackage();
    const std::string errors = err.Text();

    // An unreadable entry is reported on standard error by its path in the package. Loading
    // continues with the other entries.
    EXPECT_NE(errors.find("[ModelCache] Could not read packed model: Models/broken.fbx\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(mCache.GetMeshResources("broken"), nullptr);
    ASSERT_NE(mCache.GetMeshResources("ship"), nullptr);
    ASSERT_NE(mCache.GetMeshResources("tri"), nullptr);
    // The packed Quad2D.fbx is skipped and the built-in quad keeps its name. The packed PNG under
    // Textures yields no model.
    EXPECT_EQ(mCache.GetMeshResources("Quad2D"), quad);
    EXPECT_EQ(Mesh("ship").GetPositions().size(), 24u);
    EXPECT_EQ(mCache.GetSizeInRAM(),
              CpuBytes(*quad) + CpuBytes(Mesh("ship")) + CpuBytes(Mesh("tri")));
    // As with folder loads, packed models fill RAM only, and no render handle is requested.
    EXPECT_EQ(mCache.GetSizeInGPU(), 0u);
    EXPECT_EQ(mRenderer.meshLog.handlesProvided, 0);
}

} // namespace
} // namespace lorvane
