#pragma once

#include "i_mesh_render_resources.h"
#include "vulkan_memory.h"

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvane {

class VulkanRenderer;

// The device-local vertex and index buffers of one mesh, filled through staging buffers.
// Made by VulkanRenderer::ProvideMeshRenderResources; the owner calls Shutdown before
// destroying it.
class VulkanMeshResources : public IMeshRenderResources {
public:
    explicit VulkanMeshResources(VulkanRenderer* renderer);
    // Destroys no Vulkan object: that is Shutdown's job.
    ~VulkanMeshResources() override;

    VulkanMeshResources(const VulkanMeshResources&) = delete;
    VulkanMeshResources& operator=(const VulkanMeshResources&) = delete;

    // Each upload blocks until the device copy has finished. An empty array creates no buffer
    // (and a vertex upload then leaves the mesh off the GPU); uploading again replaces the
    // previous buffer of that kind. Buffer failures throw the renderer's CreateBuffer errors.
    void CreateVertexBuffer(std::vector<Vertex2D> vertices) override;
    void CreateVertexBuffer(std::vector<VertexPositionColorTexture> vertices) override;
    void CreateVertexBuffer(std::vector<VertexPositionColorTextureNormalTangent> vertices) override;
    void CreateIndexBuffer(std::vector<uint32_t> indices) override;
    bool IsOnGPU() const override;
    // Releases both buffers once no frame in flight can read them; the sizes stay. A second call
    // does nothing.
    void Shutdown() override;
    size_t GetVertexBufferSize() const override;
    size_t GetIndexBufferSize() const override;

    // Null when not uploaded or after Shutdown.
    VkBuffer GetVertexBuffer() const;
    VkBuffer GetIndexBuffer() const;

private:
    template <typename V> void UploadVertices(const std::vector<V>& vertices);
    // Replaces `buffer` with a device-local copy of `size` bytes at `data`; `usage` is added
    // to the transfer-destination bit.
    void UploadDeviceBuffer(const void* data, size_t size, VkBufferUsageFlags usage,
                            VulkanBuffer& buffer);
    // Destroyed once no frame in flight can read it.
    void ReleaseBuffer(VulkanBuffer& buffer);

    VulkanRenderer* mRenderer = nullptr;
    bool bIsOnGPU = false;
    VulkanBuffer mVertexBuffer;
    size_t mVertexBufferSize = 0;
    VulkanBuffer mIndexBuffer;
    size_t mIndexBufferSize = 0;
};

} // namespace lorvane
