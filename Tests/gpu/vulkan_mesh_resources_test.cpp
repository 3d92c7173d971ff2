/*
 * Checks that mesh data handed to the Vulkan mesh resources arrives byte for byte in device
 * buffers, by reading those buffers back and comparing them with the bytes of the host arrays.
 * Each mesh is obtained from the renderer of the GPU fixture, filled with index and vertex arrays,
 * and then shut down, so the fixture's leak check covers every buffer made here. The last test
 * goes through the mesh data type instead: it builds a quad or loads a written cube model, uploads
 * it, and compares the device bytes with what the mesh composes.
 */
#include "vulkan_mesh_resources.h"

#include "mesh_data_gpu.h"

#include "buffer_readback.h"
#include "gpu_fixture.h"
#include "model_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lorvane {
namespace {

using test::BytesOf;
using test::GpuTest;
using test::ReadBackBuffer;

// Opens the composition steps, so the uploaded bytes can be compared with what was composed.
class ComposableMesh : public MeshDataGpu {
public:
    using MeshDataGpu::ComposeLitBuffer;
    using MeshDataGpu::ComposeVertex2DBuffer;
    using MeshDataGpu::MeshDataGpu;
};

// Each vertex has distinct values, so a swapped field or a shifted vertex changes the bytes; four
// vertices make 128 bytes, 32 per vertex.
std::vector<Vertex2D> Vertices2D() {
    return {{{-1, -2}, {0.1f, 0.2f, 0.3f, 0.4f}, {0, 1}},
            {{3, 4}, {0.5f, 0.6f, 0.7f, 0.8f}, {1, 1}},
            {{5, -6}, {0.9f, 1, 0, 1}, {1, 0}},
            {{7.5f, 8.25f}, {1, 1, 1, 1}, {0.5f, 0.25f}}};
}

// Values follow the index, so no two vertices are equal; for i = 2 the vertex is position (2, -2,
// 1), colour (0.5, 0, 1, 1), texture (0.5, 0.5). Four vertices make 144 bytes, 36 per vertex.
std::vector<VertexPositionColorTexture> VerticesUnlit() {
    std::vector<VertexPositionColorTexture> vertices;
    for (int i = 0; i < 4; ++i) {
        const float f = static_cast<float>(i);
        vertices.emplace_back(glm::vec3(f, -f, f * 0.5f), glm::vec4(0.25f * f, 0, 1, 1),
                              glm::vec2(f / 4, 1 - f / 4));
    }
    return vertices;
}

// Four vertices with normal and tangent make 240 bytes, 60 per vertex.
std::vector<VertexPositionColorTextureNormalTangent> VerticesLit() {
    std::vector<VertexPositionColorTextureNormalTangent> vertices;
    for (int i = 0; i < 4; ++i) {
        const float f = static_cast<float>(i);
        vertices.emplace_back(glm::vec3(f, 2 * f, -f), glm::vec4(1, 0.25f * f, 0, 1),
                              glm::vec2(f / 8, f / 2), glm::vec3(0, 0, 1), glm::vec3(1, f, 0));
    }
    return vertices;
}

class VulkanMeshResourcesTest : public GpuTest {
protected:
    // A failed cast records a test failure and deletes what the renderer returned, so the object
    // is not lost; the caller then gets null and stops with ASSERT_NE.
    std::unique_ptr<VulkanMeshResources> Provide() {
        IMeshRenderResources* provided = Renderer().ProvideMeshRenderResources();
        auto* mesh = dynamic_cast<VulkanMeshResources*>(provided);
        EXPECT_NE(mesh, nullptr) << "the renderer provides Vulkan mesh resources";
        if (mesh == nullptr) {
            delete provided;
        }
        return std::unique_ptr<VulkanMeshResources>(mesh);
    }

    std::vector<unsigned char> VertexBytes(const VulkanMeshResources& mesh) {
        return ReadBackBuffer(Renderer(), mesh.GetVertexBuffer(), mesh.GetVertexBufferSize());
    }
    std::vector<unsigned char> IndexBytes(const VulkanMeshResources& mesh) {
        return ReadBackBuffer(Renderer(), mesh.GetIndexBuffer(), mesh.GetIndexBufferSize());
    }
};

// The expected sizes are the vertex count times the vertex size, and the index size is six 32-bit
// indices, 6 × 4 = 24 bytes.
TEST_F(VulkanMeshResourcesTest, EachVertexFormatUploadsItsBytesIntoDeviceBuffers) {
    struct Case {
        const char* name;
        std::function<void(VulkanMeshResources&)> upload;
        std::vector<unsigned char> expected;
        size_t expectedSize;
    };
    const Case cases[] = {
        {"Vertex2D", [](VulkanMeshResources& m) { m.CreateVertexBuffer(Vertices2D()); },
         BytesOf(Vertices2D()), 128},
        {"VertexPositionColorTexture",
         [](VulkanMeshResources& m) { m.CreateVertexBuffer(VerticesUnlit()); },
         BytesOf(VerticesUnlit()), 144},
        {"VertexPositionColorTextureNormalTangent",
         [](VulkanMeshResources& m) { m.CreateVertexBuffer(VerticesLit()); },
         BytesOf(VerticesLit()), 240},
    };
    const std::vector<uint32_t> indices{0, 1, 2, 2, 3, 0xfffffffe};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VulkanMeshResources> mesh = Provide();
        ASSERT_NE(mesh, nullptr);
        EXPECT_FALSE(mesh->IsOnGPU());
        EXPECT_EQ(mesh->GetVertexBuffer(), VK_NULL_HANDLE);

        // Indices alone do not put the mesh on the GPU.
        mesh->CreateIndexBuffer(indices);
        EXPECT_FALSE(mesh->IsOnGPU());
        EXPECT_EQ(mesh->GetIndexBufferSize(), 24u);
        c.upload(*mesh);
        EXPECT_TRUE(mesh->IsOnGPU());
        EXPECT_EQ(mesh->GetVertexBufferSize(), c.expectedSize);
        ASSERT_NE(mesh->GetVertexBuffer(), VK_NULL_HANDLE);
        ASSERT_NE(mesh->GetIndexBuffer(), VK_NULL_HANDLE);
        EXPECT_EQ(VertexBytes(*mesh), c.expected);
        EXPECT_EQ(IndexBytes(*mesh), BytesOf(indices));

        // After Shutdown the handles are null but both sizes keep their last values, and a second
        // Shutdown changes neither.
        mesh->Shutdown();
        EXPECT_FALSE(mesh->IsOnGPU());
        EXPECT_EQ(mesh->GetVertexBuffer(), VK_NULL_HANDLE);
        EXPECT_EQ(mesh->GetIndexBuffer(), VK_NULL_HANDLE);
        EXPECT_EQ(mesh->GetVertexBufferSize(), c.expectedSize);
        EXPECT_EQ(mesh->GetIndexBufferSize(), 24u);
        mesh->Shutdown();
        EXPECT_EQ(mesh->GetVertexBufferSize(), c.expectedSize);
    }
}

// An empty array yields null handles and zero sizes rather than a zero-sized buffer.
TEST_F(VulkanMeshResourcesTest, EmptyArraysCreateNoBufferAndLeaveTheMeshOffTheGpu) {
    std::unique_ptr<VulkanMeshResources> mesh = Provide();
    ASSERT_NE(mesh, nullptr);
    mesh->CreateVertexBuffer(std::vector<VertexPositionColorTextureNormalTangent>{});
    mesh->CreateIndexBuffer({});
    EXPECT_FALSE(mesh->IsOnGPU());
    EXPECT_EQ(mesh->GetVertexBuffer(), VK_NULL_HANDLE);
    EXPECT_EQ(mesh->GetIndexBuffer(), VK_NULL_HANDLE);
    EXPECT_EQ(mesh->GetVertexBufferSize(), 0u);
    EXPECT_EQ(mesh->GetIndexBufferSize(), 0u);

    // Emptying a mesh that had buffers takes them away.
    mesh->CreateVertexBuffer(Vertices2D());
    ASSERT_TRUE(mesh->IsOnGPU());
    mesh->CreateVertexBuffer(std::vector<Vertex2D>{});
    EXPECT_FALSE(mesh->IsOnGPU());
    EXPECT_EQ(mesh->GetVertexBuffer(), VK_NULL_HANDLE);
    mesh->Shutdown();
}

// Both the vertex format and the count change here, so the size and bytes prove the second upload
// is what the buffers hold.
TEST_F(VulkanMeshResourcesTest, UploadingAgainReplacesTheBufferWithoutLeakingIt) {
    std::unique_ptr<VulkanMeshResources> mesh = Provide();
    ASSERT_NE(mesh, nullptr);
    mesh->CreateVertexBuffer(Vertices2D());
    mesh->CreateIndexBuffer({0, 1, 2});
    mesh->CreateVertexBuffer(VerticesLit());
    mesh->CreateIndexBuffer({3, 2, 1, 0});
    EXPECT_EQ(mesh->GetVertexBufferSize(), 240u);
    EXPECT_EQ(VertexBytes(*mesh), BytesOf(VerticesLit()));
    EXPECT_EQ(IndexBytes(*mesh), BytesOf(std::vector<uint32_t>{3, 2, 1, 0}));
    // The fixture fails on the device's leak report if the first buffers were lost.
    mesh->Shutdown();
}

// The cube model is written into a fresh temporary folder so it can be loaded through its path.
TEST_F(VulkanMeshResourcesTest, QuadAndModelReadBackAsComposed) {
    test::TempDir dir;
    const std::string cubePath =
        test::WriteFbx(test::CubeScene(), dir.Path() / "cube.fbx").string();
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ComposableMesh>()> make;
        std::function<std::vector<unsigned char>(const ComposableMesh&)> composed;
    };
    const Case cases[] = {
        {"quad",
         [&] {
             // The quad is built on the host first; nothing reaches the device until UploadToGPU
             // below.
             auto mesh = std::make_unique<ComposableMesh>(&Renderer());
             mesh->CreateQuad2D();
             return mesh;
         },
         [](const ComposableMesh& m) { return BytesOf(m.ComposeVertex2DBuffer()); }},
        {"cube model", [&] { return std::make_unique<ComposableMesh>(cubePath, &Renderer()); },
         [](const ComposableMesh& m) { return BytesOf(m.ComposeLitBuffer()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ComposableMesh> mesh = c.make();
        mesh->UploadToGPU();
        ASSERT_TRUE(mesh->IsOnGPU());
        auto* resources = dynamic_cast<VulkanMeshResources*>(mesh->GetMeshRenderResources());
        ASSERT_NE(resources, nullptr);
        const std::vector<unsigned char> composed = c.composed(*mesh);
        // Guards against a pass where both the composed bytes and the read-back are empty.
        ASSERT_FALSE(composed.empty());
        EXPECT_EQ(VertexBytes(*resources), composed);
        EXPECT_EQ(IndexBytes(*resources), BytesOf(mesh->GetIndices()));
        // The size the mesh reports must match the composed length, not only the bytes in the
        // buffer.
        EXPECT_EQ(mesh->GetGpuVertexBufferSize(), composed.size());
        // Destruction takes the mesh off the GPU; the fixture checks nothing leaked.
    }
}

} // namespace
} // namespace lorvane
