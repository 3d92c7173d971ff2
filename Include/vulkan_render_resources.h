#pragma once

#include "i_render_resources.h"
#include "i_renderer_observer.h"
#include "vulkan_stream_buffer.h"

#include <vulkan/vulkan.h>

#include <cstddef>
#include <vector>

namespace lorvane {

class VulkanRenderer;

// One drawable's GPU side: per-frame uniform buffers (transformations and, when the material
// has any, its parameters), a descriptor pool sized for its two sets, and the recorded draw.
// Uniform memory is mapped once. With a null mesh it streams quads instead: vertices and their
// static indices live in host-visible buffers per frame in flight, grown on demand.
// Releases and re-acquires everything around a swap-chain rebuild.
class VulkanRenderResources : public IRenderResources, public IRendererObserver {
public:
    // Registers with the renderer as an observer.
    explicit VulkanRenderResources(VulkanRenderer* renderer);
    // Unregisters; releases nothing (the owner calls Shutdown first).
    ~VulkanRenderResources() override;
    VulkanRenderResources(const VulkanRenderResources&) = delete;
    VulkanRenderResources& operator=(const VulkanRenderResources&) = delete;

    // Throws std::runtime_error naming a texture of the material that is not loaded, a mesh
    // that has no vertices on the GPU, or a material that cannot stream quads (a null mesh
    // needs a Sprite2D material).
    void Initialize(Material* material, MeshDataGpu* meshData, TextureCache* textureCache) override;
    // The 3D form negates proj[1][1] in the caller's record (Vulkan's clip space has +Y down).
    void SubmitResources(Transformations2D& transformations,
                         const PackedMaterialData& materialParameters) override;
    void SubmitResources(Transformations3D& transformations,
                         const PackedMaterialData& materialParameters) override;
    // Releases only what is held, so a repeat or a release before Initialize is harmless.
    void Shutdown() override;
    Vertex2D* MapQuads(size_t quadCount) override;
    void SubmitQuads(Transformations2D& transformations,
                     const PackedMaterialData& materialParameters, size_t quadCount) override;

    void OnRenderResourcesRelease() override;
    void OnRenderResourcesRebuild() override;

private:
    void AcquireResources();
    void CreateUniformBuffers();
    void CreateDescriptorPool();
    void CreateDescriptorSet();
    void UpdateTransformations(Transformations2D& transformations);
    void UpdateTransformations(Transformations3D& transformations);
    void UpdateMaterialParameters(const PackedMaterialData& materialParameters);
    void DrawIndexed();
    // Throws std::runtime_error when nothing was acquired (never initialised, or shut down).
    void RequireAcquired() const;
    // Creates a uniform buffer per frame, each mapped for good.
    void CreateMappedUniforms(VkDeviceSize size, std::vector<VkBuffer>& buffers,
                              std::vector<VkDeviceMemory>& memories, std::vector<void*>& mapped);
    void BindAndDraw(VkBuffer vertexBuffer, VkBuffer indexBuffer, uint32_t indexCount);

    VulkanRenderer* mRenderer = nullptr;
    Material* mMaterial = nullptr;
    MeshDataGpu* mMeshData = nullptr;
    TextureCache* mTextureCache = nullptr;
    VkBuffer mVertexBuffer = VK_NULL_HANDLE;
    VkBuffer mIndexBuffer = VK_NULL_HANDLE;
    VkPipeline mGraphicsPipeline = VK_NULL_HANDLE;
    VkPipelineLayout mPipelineLayout = VK_NULL_HANDLE;
    std::vector<VkBuffer> mTransformationBuffers;
    std::vector<VkDeviceMemory> mTransformationBuffersMemory;
    std::vector<void*> mTransformationsMapped;
    std::vector<VkBuffer> mMaterialParametersBuffers;
    std::vector<VkDeviceMemory> mMaterialParametersMemory;
    std::vector<void*> mMaterialParametersMapped;
    VkDescriptorPool mDescriptorPool = VK_NULL_HANDLE;
    std::vector<VkDescriptorSet> mDescriptorSets;
    uint32_t mIndexCount = 0;
    // Packed once per acquire; the descriptor writes reuse it.
    VkDeviceSize mParameterBlockSize = 0;
    VulkanStreamBuffer mQuadVertices;
    VulkanStreamBuffer mQuadIndices;
};

} // namespace lorvane
