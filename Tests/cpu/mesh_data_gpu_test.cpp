/*
 * Tests MeshDataGpu: the built-in 2D quad, meshes loaded from FBX files or bytes written from
 * fixture scenes, the interleaved vertex buffers composed from the held streams, the CPU and GPU
 * byte counts, and the life of the render handle. ComposableMesh exposes the protected compose
 * steps. Tests compare them byte for byte against float lists built with AppendFloats. Fixture
 * files go into a per-test temporary folder. RecordingRenderer logs each provide, vertex, index,
 * shutdown and destroy call, so the tests can check the exact order of handle calls.
 */
#include "mesh_data_gpu.h"

#include "i_mesh_render_resources.h"

#include "model_fixtures.h"
#include "recording_doubles.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

namespace lorvane {
namespace {

using test::FixtureMesh;
using test::FixtureScene;
using test::RecordingMeshResources;
using test::RecordingRenderer;
using Calls = std::vector<std::string>;

// Opens the composition steps to the tests.
class ComposableMesh : public MeshDataGpu {
public:
    using MeshDataGpu::ComposeLitBuffer;
    using MeshDataGpu::ComposeUnlitBuffer;
    using MeshDataGpu::ComposeVertex2DBuffer;
    using MeshDataGpu::MeshDataGpu;
};

// A quad face whose streams differ per vertex; streams can be dropped per case.
FixtureMesh Quad(bool colors, bool normals, bool uvs, bool tangents) {
    // Each stream holds a distinct value per corner. A loaded vertex can then be matched to its
    // source only by position, and each of its other streams can be checked against that corner.
    FixtureMesh mesh;
    mesh.name = "Quad";
    mesh.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    if (colors) {
        // There are two colour channels, but only the first is ever composed or counted, as
        // LoadedStreamsComposeByteForByte and CpuSizesCountTheStreamsHeld rely on.
        mesh.colorChannels = {
            {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0.5f}},
            {{0.5f, 0, 0, 1}, {0, 0.5f, 0, 1}, {0, 0, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}}};
    }
    if (normals) {
        mesh.normals = {{0, 0, 1}, {0, 0.6f, 0.8f}, {0.6f, 0, 0.8f}, {0, -0.6f, 0.8f}};
    }
    if (uvs) {
        // There are two UV channels, and again only the first is used. Its v is flipped on load,
        // so 0.25 here reads back as 0.75.
        mesh.uvChannels = {{{0.25f, 0.25f}, {1, 0}, {1, 1}, {0, 0.5f}},
                           {{0.5f, 0.125f}, {0.75f, 0}, {0.75f, 0.875f}, {0, 1}}};
    }
    if (tangents) {
        mesh.tangents = {{1, 0, 0}, {0.8f, 0.6f, 0}, {0, 1, 0}, {0.6f, 0.8f, 0}};
        // Bitangents are written to the file but never appear in a composed vertex or in the CPU
        // size.
        mesh.bitangents = {{0, 1, 0}, {-0.6f, 0.8f, 0}, {-1, 0, 0}, {-0.8f, 0.6f, 0}};
    }
    // This is one four-corner face. Once loaded it yields six indices (two triangles), which gives
    // the 24-byte index size and the "x6" index calls below.
    mesh.faces = {{0, 1, 2, 3}};
    return mesh;
}

FixtureScene SceneOf(std::vector<FixtureMesh> meshes) {
    FixtureScene scene;
    scene.meshes = std::move(meshes);
    return scene;
}

// Finds which fixture corner a loaded position came from, so the tests need not rely on the loaded
// vertex order. On a miss it records a failure and returns 0, so the caller still indexes inside
// the fixture arrays.
size_t SourceVertex(const FixtureMesh& source, const glm::vec3& position) {
    const auto found = std::find(source.positions.begin(), source.positions.end(), position);
    EXPECT_NE(found, source.positions.end()) << "no fixture vertex at the loaded position";
    return found == source.positions.end() ? 0 : found - source.positions.begin();
}

// Appends the components of each vector, in order, as the bytes of a tightly packed vertex.
void AppendFloats(std::vector<float>&) {}
template <typename V, typename... Rest>
void AppendFloats(std::vector<float>& out, const V& v, const Rest&... rest) {
    // V::length() is glm's component count. For example, AppendFloats(out, vec3, vec4, vec2)
    // pushes 3 + 4 + 2 = 9 floats.
    for (int i = 0; i < V::length(); ++i) {
        out.push_back(v[i]);
    }
    AppendFloats(out, rest...);
}

template <typename Vertex>
void ExpectBytes(const std::vector<Vertex>& vertices, const std::vector<float>& expected) {
    // The sizes are asserted first so that memcmp never reads past either buffer. A byte compare
    // also demands that Vertex has no padding: Vertex2D must be exactly 8 floats, or 32 bytes.
    ASSERT_EQ(vertices.size() * sizeof(Vertex), expected.size() * sizeof(float));
    EXPECT_EQ(std::memcmp(vertices.data(), expected.data(), expected.size() * sizeof(float)), 0);
}

class MeshDataGpuTest : public ::testing::Test {
protected:
    // Writes the scene as FBX under the test's temporary folder and returns the path that the
    // MeshDataGpu file constructor takes.
    std::string Write(const FixtureScene& scene, const std::string& name = "mesh.fbx") {
        return test::WriteFbx(scene, mDir.Path() / name).string();
    }

    // Declared first so that it outlives the meshes whose handles log into it.
    RecordingRenderer mRenderer;
    // The folder and its files are removed with the fixture, after any mesh built in the test body
    // is gone.
    test::TempDir mDir;
};

TEST_F(MeshDataGpuTest, QuadHoldsTheUnitQuad) {
    ComposableMesh mesh(&mRenderer);
    mesh.CreateQuad2D();

    EXPECT_EQ(mesh.GetPositions2D(),
              (std::vector<glm::vec2>{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}));
    EXPECT_EQ(mesh.GetColors(),
              (std::vector<glm::vec4>{{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}}));
    // The v values are already flipped relative to the positions: the bottom corners (y = -0.5)
    // get v = 1.
    EXPECT_EQ(mesh.GetTexCoords(), (std::vector<glm::vec2>{{0, 1}, {1, 1}, {1, 0}, {0, 0}}));
    // These are two triangles sharing the 0–2 diagonal: (0,1,2) and (2,3,0).
    EXPECT_EQ(mesh.GetIndices(), (std::vector<unsigned int>{0, 1, 2, 2, 3, 0}));
    EXPECT_TRUE(mesh.GetPositions().empty());
    EXPECT_TRUE(mesh.GetNormals().empty());
    EXPECT_TRUE(mesh.GetTangents().empty());
    // 128 = 4 vertices × 32 bytes (a vec2 position of 8, a vec4 colour of 16 and a vec2 UV of 8).
    // The 24 = 6 indices × 4 bytes. The quad holds no 3D positions, normals or tangents, so
    // nothing else is counted.
    EXPECT_EQ(mesh.GetCpuVertexBufferSize(), 128u);
    EXPECT_EQ(mesh.GetCpuIndexBufferSize(), 24u);
    EXPECT_FALSE(mesh.IsOnGPU());
    EXPECT_EQ(mesh.GetGpuVertexBufferSize(), 0u);
    EXPECT_EQ(mesh.GetGpuIndexBufferSize(), 0u);
}

TEST_F(MeshDataGpuTest, QuadComposesIntoThirtyTwoByteVertices) {
    ComposableMesh mesh(&mRenderer);
    mesh.CreateQuad2D();
    // Each row is one vertex: x, y, then r, g, b, a, then u, v.
    ExpectBytes(mesh.ComposeVertex2DBuffer(), {-0.5f, -0.5f, 1, 0, 0, 1, 0, 1, //
                                               0.5f,  -0.5f, 0, 1, 0, 1, 1, 1, //
                                               0.5f,  0.5f,  0, 0, 1, 1, 1, 0, //
                                               -0.5f, 0.5f,  1, 1, 1, 1, 0, 0});
}

TEST_F(MeshDataGpuTest, LoadedStreamsComposeByteForByte) {
    const FixtureMesh source = Quad(true, true, true, true);
    const ComposableMesh mesh(Write(SceneOf({source})), &mRenderer);
    ASSERT_EQ(mesh.GetPositions().size(), 4u);

    // First colour and UV channels only, v flipped on import, w dropped.
    std::vector<float> unlit;
    std::vector<float> lit;
    for (const glm::vec3& position : mesh.GetPositions()) {
        const size_t s = SourceVertex(source, position);
        // Applies the import's v flip, for example 0.25 → 0.75.
        const glm::vec2 uv(source.uvChannels[0][s].x, 1.0f - source.uvChannels[0][s].y);
        AppendFloats(unlit, position, source.colorChannels[0][s], uv);
        // A lit vertex is position 3 + colour 4 + UV 2 + normal 3 + tangent 3 = 15 floats (60
        // bytes). The bitangent is not part of it.
        AppendFloats(lit, position, source.colorChannels[0][s], uv, source.normals[s],
                     source.tangents[s]);
    }
    ExpectBytes(mesh.ComposeUnlitBuffer(), unlit);
    ExpectBytes(mesh.ComposeLitBuffer(), lit);
}

TEST_F(MeshDataGpuTest, EmptyStreamsComposeToTheirDefaults) {
    // With every optional stream dropped, the getters return empty vectors, yet both composed
    // buffers still carry full vertices filled with defaults.
    const ComposableMesh mesh(Write(SceneOf({Quad(false, false, false, false)})), &mRenderer);
    ASSERT_EQ(mesh.GetPositions().size(), 4u);
    EXPECT_TRUE(mesh.GetColors().empty());
    EXPECT_TRUE(mesh.GetNormals().empty());
    EXPECT_TRUE(mesh.GetTexCoords().empty());
    EXPECT_TRUE(mesh.GetTangents().empty());

    // These are the fill values for missing streams: opaque white colour, UV (0, 0), normal +z and
    // tangent +x.
    const glm::vec4 white(1, 1, 1, 1);
    const glm::vec2 origin(0, 0);
    const glm::vec3 up(0, 0, 1);
    const glm::vec3 forward(1, 0, 0);
    std::vector<float> unlit;
    std::vector<float> lit;
    for (const glm::vec3& position : mesh.GetPositions()) {
        AppendFloats(unlit, position, white, origin);
        AppendFloats(lit, position, white, origin, up, forward);
    }
    ExpectBytes(mesh.ComposeUnlitBuffer(), unlit);
    ExpectBytes(mesh.ComposeLitBuffer(), lit);
}

TEST_F(MeshDataGpuTest, CpuSizesCountTheStreamsHeld) {
    struct Case {
        const char* name;
        FixtureMesh source;
        size_t bytesPerVertex;
    };
    // The CPU size counts only the streams actually held, unlike the composed buffers. Position 12
    // + colour 16 + UV 8 + normal 12 + tangent 12 = 60. Without colour that drops to 44, colour
    // alone gives 12 + 16 = 28, and positions alone give 12.
    const Case cases[] = {
        {"every stream", Quad(true, true, true, true), 60},
        {"no colours", Quad(false, true, true, true), 44},
        {"colours only", Quad(true, false, false, false), 28},
        {"positions only", Quad(false, false, false, false), 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshDataGpu mesh(Write(SceneOf({c.source})), &mRenderer);
        ASSERT_EQ(mesh.GetPositions().size(), 4u);
        EXPECT_EQ(mesh.GetCpuVertexBufferSize(), c.bytesPerVertex * 4);
        // All four cases share the one quad face, so the index bytes stay at 6 × 4 = 24.
        EXPECT_EQ(mesh.GetCpuIndexBufferSize(), 24u);
    }
}

TEST_F(MeshDataGpuTest, OnlyTheFirstMeshOfAFileIsKept) {
    FixtureMesh triangle;
    triangle.name = "Triangle";
    triangle.positions = {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}};
    triangle.faces = {{0, 1, 2}};
    // The triangle is placed first, so its three positions and three indices are what the mesh
    // keeps. It has no colour or normal streams, so those stay empty even though later meshes have
    // them.
    const MeshDataGpu mesh(
        Write(SceneOf({triangle, Quad(true, true, true, true), Quad(false, false, false, false)})),
        &mRenderer);

    EXPECT_EQ(mesh.GetPositions(), triangle.positions);
    EXPECT_EQ(mesh.GetIndices().size(), 3u);
    EXPECT_TRUE(mesh.GetColors().empty());
    EXPECT_TRUE(mesh.GetNormals().empty());
}

TEST_F(MeshDataGpuTest, MemoryLoadMatchesFileLoadAndFlipsV) {
    const FixtureScene scene = SceneOf({Quad(true, true, true, true)});
    const MeshDataGpu fromFile(Write(scene), &mRenderer);
    const MeshDataGpu fromMemory(test::FbxBytes(scene), &mRenderer);

    EXPECT_EQ(fromMemory.GetPositions(), fromFile.GetPositions());
    EXPECT_EQ(fromMemory.GetColors(), fromFile.GetColors());
    EXPECT_EQ(fromMemory.GetNormals(), fromFile.GetNormals());
    EXPECT_EQ(fromMemory.GetTexCoords(), fromFile.GetTexCoords());
    EXPECT_EQ(fromMemory.GetTangents(), fromFile.GetTangents());
    EXPECT_EQ(fromMemory.GetIndices(), fromFile.GetIndices());
    // The file's (0.25, 0.25) at the origin corner.
    const auto corner = std::find(fromMemory.GetPositions().begin(),
                                  fromMemory.GetPositions().end(), glm::vec3(0, 0, 0));
    ASSERT_NE(corner, fromMemory.GetPositions().end());
    // The fixture's UV (0.25, 0.25) at the origin corner becomes (0.25, 1 − 0.25).
    EXPECT_EQ(fromMemory.GetTexCoords()[corner - fromMemory.GetPositions().begin()],
              glm::vec2(0.25f, 0.75f));
}

TEST_F(MeshDataGpuTest, ImportFailureLeavesTheConstructor) {
    const std::string missing = (mDir.Path() / "missing.fbx").string();
    try {
        MeshDataGpu mesh(missing, &mRenderer);
        FAIL() << "loading a missing file did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + missing + "\".");
    }
    // A one-byte buffer is not a readable model. Together with the count check below, this shows
    // that a failed load throws before any render handle is requested.
    EXPECT_THROW(MeshDataGpu(std::vector<unsigned char>{'x'}, &mRenderer), std::runtime_error);
    EXPECT_EQ(mRenderer.meshLog.handlesProvided, 0);
}

TEST_F(MeshDataGpuTest, QuadUploadRequestsTwoDimensionalBuffers) {
    ComposableMesh mesh(&mRenderer);
    mesh.CreateQuad2D();
    mesh.UploadToGPU();

    // The log format is "provide N" for the N-th handle, then "vertex N <type> xCount" and "index
    // N xCount".
    EXPECT_EQ(mRenderer.meshLog.calls, (Calls{"provide 1", "vertex 1 Vertex2D x4", "index 1 x6"}));
    EXPECT_TRUE(mesh.IsOnGPU());
    EXPECT_EQ(mesh.GetGpuVertexBufferSize(), 128u);
    EXPECT_EQ(mesh.GetGpuIndexBufferSize(), 24u);
    // The recording renderer hands out RecordingMeshResources, so the downcast reaches the bytes
    // that were actually passed to it.
    const auto* handle = static_cast<RecordingMeshResources*>(mesh.GetMeshRenderResources());
    const std::vector<Vertex2D> composed = mesh.ComposeVertex2DBuffer();
    ASSERT_EQ(handle->VertexBytes().size(), 128u);
    EXPECT_EQ(std::memcmp(handle->VertexBytes().data(), composed.data(), 128), 0);
    EXPECT_EQ(handle->Indices(), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
}

TEST_F(MeshDataGpuTest, LoadedMeshUploadsLitVertices) {
    ComposableMesh mesh(Write(SceneOf({Quad(true, true, true, true)})), &mRenderer);
    mesh.UploadToGPU();

    EXPECT_EQ(
        mRenderer.meshLog.calls,
        (Calls{"provide 1", "vertex 1 VertexPositionColorTextureNormalTangent x4", "index 1 x6"}));
    // 240 = 4 vertices × 60-byte lit vertices.
    EXPECT_EQ(mesh.GetGpuVertexBufferSize(), 240u);
    EXPECT_EQ(mesh.GetGpuIndexBufferSize(), 24u);
    const auto* handle = static_cast<RecordingMeshResources*>(mesh.GetMeshRenderResources());
    const auto composed = mesh.ComposeLitBuffer();
    EXPECT_EQ(std::memcmp(handle->VertexBytes().data(), composed.data(), 240), 0);
    EXPECT_EQ(handle->Indices(), mesh.GetIndices());
}

TEST_F(MeshDataGpuTest, SecondUploadShutsTheFirstHandleDownBeforeTheNextIsMade) {
    MeshDataGpu mesh(&mRenderer);
    mesh.CreateQuad2D();
    mesh.UploadToGPU();
    mesh.UploadToGPU();

    // The old handle is shut down and destroyed before the new one is provided, and the new one
    // takes the next number.
    EXPECT_EQ(mRenderer.meshLog.calls,
              (Calls{"provide 1", "vertex 1 Vertex2D x4", "index 1 x6", "shutdown 1", "destroy 1",
                     "provide 2", "vertex 2 Vertex2D x4", "index 2 x6"}));
    EXPECT_TRUE(mesh.IsOnGPU());
}

TEST_F(MeshDataGpuTest, ReleaseAndDestructionShutTheHandleDown) {
    {
        MeshDataGpu mesh(&mRenderer);
        mesh.CreateQuad2D();
        mesh.UploadToGPU();
        mesh.ReleaseFromGPU();
        EXPECT_FALSE(mesh.IsOnGPU());
        EXPECT_EQ(mesh.GetGpuVertexBufferSize(), 0u);
        EXPECT_EQ(mesh.GetGpuIndexBufferSize(), 0u);
        // A second release on a mesh already off the GPU logs nothing: the expected log has
        // exactly two shutdown/destroy pairs. The upload after it provides handle 2, and leaving
        // the block shuts that handle down.
        mesh.ReleaseFromGPU();
        mesh.UploadToGPU();
    }
    EXPECT_EQ(
        mRenderer.meshLog.calls,
        (Calls{"provide 1", "vertex 1 Vertex2D x4", "index 1 x6", "shutdown 1", "destroy 1",
               "provide 2", "vertex 2 Vertex2D x4", "index 2 x6", "shutdown 2", "destroy 2"}));
}

TEST_F(MeshDataGpuTest, FirstRequestForRenderResourcesUploads) {
    // Colours are dropped here, which would give a CPU size of 44 × 4 = 176. The GPU still gets
    // full 60-byte lit vertices with the colour defaulted, giving 240.
    MeshDataGpu mesh(Write(SceneOf({Quad(false, true, true, true)})), &mRenderer);
    EXPECT_EQ(mesh.GetGpuVertexBufferSize(), 0u);

    IMeshRenderResources* first = mesh.GetMeshRenderResources();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(mesh.IsOnGPU());
    // Only the first request uploads. Later requests return the same handle, and exactly one
    // handle is provided.
    EXPECT_EQ(mesh.GetMeshRenderResources(), first);
    EXPECT_EQ(mRenderer.meshLog.handlesProvided, 1);
    EXPECT_EQ(mesh.GetGpuVertexBufferSize(), 240u);
}

TEST_F(MeshDataGpuTest, MeshWithoutVerticesRequestsNoBuffersAndStaysOffTheGpu) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<MeshDataGpu>(RecordingRenderer*)> make;
    };
    const std::string empty = Write(FixtureScene{}, "empty.fbx");
    const Case cases[] = {
        {"file without meshes",
         [&](RecordingRenderer* r) { return std::make_unique<MeshDataGpu>(empty, r); }},
        {"fresh mesh", [](RecordingRenderer* r) { return std::make_unique<MeshDataGpu>(r); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own renderer, so its log starts at handle 1. It is declared outside
        // the inner block so it outlives the mesh, whose destructor logs into it.
        RecordingRenderer renderer;
        {
            std::unique_ptr<MeshDataGpu> mesh = c.make(&renderer);
            EXPECT_EQ(mesh->GetCpuVertexBufferSize(), 0u);
            EXPECT_EQ(mesh->GetCpuIndexBufferSize(), 0u);
            mesh->UploadToGPU();
            EXPECT_FALSE(mesh->IsOnGPU());
            EXPECT_EQ(mesh->GetGpuVertexBufferSize(), 0u);
            // The handle stays put: earlier pointers remain valid and nothing is re-requested.
            IMeshRenderResources* handle = mesh->GetMeshRenderResources();
            ASSERT_NE(handle, nullptr);
            EXPECT_FALSE(handle->IsOnGPU());
            EXPECT_EQ(mesh->GetMeshRenderResources(), handle);
        }
        // A handle is provided even for a mesh with no vertices, but it never receives vertex or
        // index data. It is shut down and destroyed with the mesh.
        EXPECT_EQ(renderer.meshLog.calls, (Calls{"provide 1", "shutdown 1", "destroy 1"}));
    }
}

TEST_F(MeshDataGpuTest, WithoutARendererNothingReachesTheGpu) {
    // With a null renderer, upload, release and the handle request all do nothing visible. The
    // CPU-side quad data is still built: 128 bytes.
    MeshDataGpu mesh(nullptr);
    mesh.CreateQuad2D();
    mesh.UploadToGPU();
    EXPECT_FALSE(mesh.IsOnGPU());
    EXPECT_EQ(mesh.GetMeshRenderResources(), nullptr);
    EXPECT_EQ(mesh.GetGpuVertexBufferSize(), 0u);
    mesh.ReleaseFromGPU();
    EXPECT_EQ(mesh.GetCpuVertexBufferSize(), 128u);
}

} // namespace
} // namespace lorvane
