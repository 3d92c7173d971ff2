#pragma once

#include "i_render_resources.h"
#include "vulkan_descriptor_sets.h"
#include "vulkan_stream_buffer.h"

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lorvane {

class VulkanMaterialResources;
class VulkanRenderer;

// One drawable's GPU side: the descriptor sets it shares with every drawable of the same
// material and textures, its uniform data pushed into the frame's uniform ring every draw
// (dynamic offsets), and the recorded draw. With a null mesh it streams quads instead: vertices and
// their static indices live in host-visible buffers per frame in flight, grown on demand. Nothing
// here depends on the window's size, so a resize leaves it alone.
class VulkanRenderResources : public IRenderResources {
public:
    explicit VulkanRenderResources(VulkanRenderer* renderer);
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
    // Releases what is held once no frame in flight uses it, so a repeat or a release before
    // Initialize is harmless.
    void Shutdown() override;
    Vertex2D* MapQuads(size_t quadCount) override;
    void SetTextures(const std::vector<std::string>& textureNames) override;
    MeshInstance* MapInstances(size_t instanceCount) override;
    void SubmitInstances(Transformations3D& transformations,
                         const PackedMaterialData& materialParameters,
                         size_t instanceCount) override;
    Vertex2D* MapDrawQuads(size_t quadCount, const Transformations2D& transformations,
                           const PackedMaterialData& materialParameters, bool& worldSpace) override;
    void SubmitQuads(Transformations2D& transformations,
                     const PackedMaterialData& materialParameters, size_t quadCount) override;

private:
    void AcquireResources();
    // Takes the mesh's new buffers when it was replaced since they were taken.
    void FollowMeshChanges();
    uint64_t CurrentTextureChanges() const;
    // Throws when the render target being drawn into is among the textures.
    void RefuseOwnTarget() const;
    // Moves to the sets of the textures' current images and samplers when the cache replaced
    // a texture or changed a filter.
    void FollowTextureChanges();
    // The material's textures as the shared set's key names them.
    std::vector<VkDescriptorImageInfo> ResolveTextures() const;
    // Takes the parameters given into the block, as far as it reaches.
    void UpdateParameterBlock(const PackedMaterialData& materialParameters);
    // `instanceBuffer` is bound to binding 1 when it is not null.
    void Draw(const void* transformations, const PackedMaterialData& materialParameters,
              VkBuffer vertexBuffer, VkBuffer indexBuffer, uint32_t indexCount,
              VkBuffer instanceBuffer = VK_NULL_HANDLE, uint32_t instanceCount = 1);
    // Throws std::runtime_error when nothing was acquired (never initialised, or shut down).
    void RequireAcquired() const;

    VulkanRenderer* mRenderer = nullptr;
    Material* mMaterial = nullptr;
    MeshDataGpu* mMeshData = nullptr;
    TextureCache* mTextureCache = nullptr;
    VulkanMaterialResources* mMaterialResources = nullptr;
    VkBuffer mVertexBuffer = VK_NULL_HANDLE;
    VkBuffer mIndexBuffer = VK_NULL_HANDLE;
    uint32_t mIndexCount = 0;
    // The mesh's change count the buffers were taken at.
    uint64_t mMeshChanges = 0;
    // Packed once per acquire; the descriptor writes reuse it.
    VkDeviceSize mParameterBlockSize = 0;
    // The last parameter block drawn with, pushed whole every draw.
    std::vector<uint8_t> mParameterBlock;
    std::vector<std::string> mTextureOverride;
    bool bBatchable = false;
    // The material's shaders read the scene's lighting block.
    bool bReadsLighting = false;
    // Shared with every drawable of the same material and textures.
    VulkanSharedSets::Entry* mSets = nullptr;
    // The texture cache's change count the sets were chosen at.
    uint64_t mTextureChanges = 0;
    VulkanStreamBuffer mQuadVertices;
    VulkanStreamBuffer mQuadIndices;
    // The frame's MeshInstance records of an instanced material.
    bool bInstanced = false;
    VulkanStreamBuffer mInstances;
};

} // namespace lorvane
