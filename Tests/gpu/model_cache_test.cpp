#include "model_cache.h"

#include "mesh_data_gpu.h"
#include "vulkan_mesh_resources.h"

#include "buffer_readback.h"
#include "gpu_fixture.h"
#include "model_fixtures.h"
#include "pack_tool.h"
#include "test_support.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::BytesOf;
using test::GpuTest;
using test::TempDir;

size_t GpuBytes(const MeshDataGpu& mesh) {
    return mesh.GetGpuVertexBufferSize() + mesh.GetGpuIndexBufferSize();
}

// Opens the composition step, so the device bytes can be compared with what was composed.
class ComposableMesh : public MeshDataGpu {
public:
    using MeshDataGpu::ComposeLitBuffer;
    using MeshDataGpu::ComposeVertex2DBuffer;
    using MeshDataGpu::MeshDataGpu;
};

class ModelCacheGpuTest : public GpuTest {
protected:
    void TearDown() override {
        // Meshes leave the GPU as they are destroyed, before the fixture's leak check.
        mCache.reset();
        GpuTest::TearDown();
    }

    ModelCache& Cache() {
        if (!mCache) {
            mCache = std::make_unique<ModelCache>(&Renderer());
        }
        return *mCache;
    }
    MeshDataGpu& Mesh(const std::string& name) { return *Cache().GetMeshResources(name); }

    // The device bytes of a cached mesh next to those composed from a fresh copy of its source.
    void ExpectDeviceBytes(const std::string& name, const std::vector<unsigned char>& composed) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Mesh(name).IsOnGPU());
        auto* resources = dynamic_cast<VulkanMeshResources*>(Cache().GetMeshRenderResources(name));
        ASSERT_NE(resources, nullptr);
        EXPECT_EQ(test::ReadBackBuffer(Renderer(), resources->GetVertexBuffer(),
                                       resources->GetVertexBufferSize()),
                  composed);
        EXPECT_EQ(test::ReadBackBuffer(Renderer(), resources->GetIndexBuffer(),
                                       resources->GetIndexBufferSize()),
                  BytesOf(Mesh(name).GetIndices()));
    }

    // Resizes the window and draws until the swap chain has been rebuilt for the new size.
    void RebuildSwapChain() {
        glfwSetWindowSize(NativeWindow(), 400, 300);
        ASSERT_TRUE(
            test::PumpEventsUntil(Window(), [&] { return Window().IsFramebufferResized(); }));
        for (int i = 0; i < 10 && Renderer().GetSwapChainExtent().width != 400; ++i) {
            DrawOneFrame();
        }
        ASSERT_EQ(Renderer().GetSwapChainExtent().width, 400u);
    }

    TempDir mDir;
    std::unique_ptr<ModelCache> mCache;
};

TEST_F(ModelCacheGpuTest, TotalsFollowUploadReleaseAndReleaseAllThroughRebuilds) {
    const fs::path cubeFile = test::WriteFbx(test::CubeScene(), mDir.Path() / "Models/cube.fbx");
    test::WriteFbx(test::FixtureScene{}, mDir.Path() / "Models/empty.fbx");
    Cache().CreateQuad2D();
    Cache().LoadModelsFromFolder((mDir.Path() / "Models").string());
    ASSERT_NE(Cache().GetMeshResources("cube"), nullptr);
    ASSERT_NE(Cache().GetMeshResources("empty"), nullptr);
    EXPECT_EQ(Cache().GetSizeInGPU(), 0u);

    ComposableMesh quadSource(nullptr);
    quadSource.CreateQuad2D();
    const ComposableMesh cubeSource(cubeFile.string(), nullptr);
    const size_t quadBytes = 4 * 32 + 6 * 4;
    const size_t cubeBytes =
        cubeSource.GetPositions().size() * 60 + cubeSource.GetIndices().size() * 4;

    Cache().UploadModelToGPU("cube");
    Cache().UploadModelToGPU("cube");
    EXPECT_EQ(Cache().GetSizeInGPU(), cubeBytes);
    ExpectDeviceBytes("cube", BytesOf(cubeSource.ComposeLitBuffer()));

    // First use uploads the quad without counting it.
    ASSERT_NE(Cache().GetMeshRenderResources("Quad2D"), nullptr);
    EXPECT_EQ(Cache().GetSizeInGPU(), cubeBytes);
    ExpectDeviceBytes("Quad2D", BytesOf(quadSource.ComposeVertex2DBuffer()));

    Cache().ReleaseModelFromGPU("cube");
    EXPECT_FALSE(Mesh("cube").IsOnGPU());
    EXPECT_EQ(Cache().GetSizeInGPU(), 0u);

    // A real swap-chain rebuild leaves the meshes as they are, buffers included: the quad
    // stays, the released cube stays off the GPU until it is asked for again.
    auto* quad = dynamic_cast<VulkanMeshResources*>(Cache().GetMeshRenderResources("Quad2D"));
    ASSERT_NE(quad, nullptr);
    const VkBuffer quadVertices = quad->GetVertexBuffer();
    RebuildSwapChain();
    EXPECT_TRUE(Mesh("Quad2D").IsOnGPU());
    EXPECT_EQ(quad->GetVertexBuffer(), quadVertices);
    EXPECT_FALSE(Mesh("cube").IsOnGPU());
    EXPECT_EQ(Cache().GetSizeInGPU(), 0u);
    // Uploads through the cache are counted again; the quad's first-use upload was not.
    Cache().UploadModelToGPU("cube");
    Cache().ReleaseModelFromGPU("Quad2D");
    Cache().UploadModelToGPU("Quad2D");
    EXPECT_TRUE(Mesh("cube").IsOnGPU());
    EXPECT_FALSE(Mesh("empty").IsOnGPU());
    auto* empty = dynamic_cast<VulkanMeshResources*>(Cache().GetMeshRenderResources("empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetVertexBuffer(), VK_NULL_HANDLE);
    EXPECT_EQ(empty->GetIndexBuffer(), VK_NULL_HANDLE);
    EXPECT_EQ(Cache().GetSizeInGPU(), quadBytes + cubeBytes);
    EXPECT_EQ(Cache().GetSizeInGPU(), GpuBytes(Mesh("Quad2D")) + GpuBytes(Mesh("cube")));
    ExpectDeviceBytes("cube", BytesOf(cubeSource.ComposeLitBuffer()));
    ExpectDeviceBytes("Quad2D", BytesOf(quadSource.ComposeVertex2DBuffer()));

    // A mesh held outside the cache outlives ReleaseAll on the GPU until it is dropped.
    std::shared_ptr<MeshDataGpu> held = Cache().GetMeshResources("cube");
    Cache().ReleaseAll();
    EXPECT_EQ(Cache().GetSizeInRAM(), 0u);
    EXPECT_EQ(Cache().GetSizeInGPU(), 0u);
    EXPECT_EQ(Cache().GetMeshResources("cube"), nullptr);
    EXPECT_TRUE(held->IsOnGPU());
    auto* heldResources = dynamic_cast<VulkanMeshResources*>(held->GetMeshRenderResources());
    ASSERT_NE(heldResources, nullptr);
    EXPECT_EQ(test::ReadBackBuffer(Renderer(), heldResources->GetVertexBuffer(),
                                   heldResources->GetVertexBufferSize()),
              BytesOf(cubeSource.ComposeLitBuffer()));
    held.reset();
    // TearDown fails on the device's leak report if any buffer stayed behind.
}

// The archive index is kept for the life of the process; ctest runs each TEST in its own.
TEST_F(ModelCacheGpuTest, PackagedModelsLoadAndUpload) {
    const fs::path cubeFile =
        test::WriteFbx(test::CubeScene(), mDir.Path() / "Content/Models/cube.fbx");
    TempDir scratch;
    const test::ToolRun run =
        test::RunPackTool({(mDir.Path() / "Content").string()}, scratch.Path());
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const ComposableMesh cubeSource(cubeFile.string(), nullptr);
    fs::remove_all(mDir.Path() / "Content/Models");

    test::ScopedCurrentPath cwd(mDir.Path());
    Cache().LoadModelsFromPackage();
    ASSERT_NE(Cache().GetMeshResources("cube"), nullptr);
    EXPECT_EQ(Cache().GetSizeInRAM(),
              cubeSource.GetCpuVertexBufferSize() + cubeSource.GetCpuIndexBufferSize());
    Cache().UploadModelToGPU("cube");
    EXPECT_EQ(Cache().GetSizeInGPU(), GpuBytes(Mesh("cube")));
    ExpectDeviceBytes("cube", BytesOf(cubeSource.ComposeLitBuffer()));
    Cache().ReleaseAllFromGPU();
    EXPECT_FALSE(Mesh("cube").IsOnGPU());
    EXPECT_EQ(Cache().GetSizeInGPU(), 0u);
}

} // namespace
} // namespace lorvane
