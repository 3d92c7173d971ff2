#include "vulkan_mesh_resources.h"

#include "vulkan_renderer.h"

#include <cstring>
#include <stdexcept>

namespace lorvane {

VulkanMeshResources::VulkanMeshResources(VulkanRenderer* renderer) : mRenderer(renderer) {}

VulkanMeshResources::~VulkanMeshResources() = default;

void VulkanMeshResources::CreateVertexBuffer(std::vector<Vertex2D> vertices) {
    UploadVertices(vertices);
}

void VulkanMeshResources::CreateVertexBuffer(std::vector<VertexPositionColorTexture> vertices) {
    UploadVertices(vertices);
}

void VulkanMeshResources::CreateVertexBuffer(
    std::vector<VertexPositionColorTextureNormalTangent> vertices) {
    UploadVertices(vertices);
}

template <typename V> void VulkanMeshResources::UploadVertices(const std::vector<V>& vertices) {
    // Off the GPU until the new buffer is complete: a failed upload leaves no buffer.
    bIsOnGPU = false;
    mVertexBufferSize = vertices.size() * sizeof(V);
    UploadDeviceBuffer(vertices.data(), mVertexBufferSize, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                       mVertexBuffer);
    bIsOnGPU = mVertexBuffer.buffer != VK_NULL_HANDLE;
}

void VulkanMeshResources::CreateIndexBuffer(std::vector<uint32_t> indices) {
    mIndexBufferSize = indices.size() * sizeof(uint32_t);
    UploadDeviceBuffer(indices.data(), mIndexBufferSize, VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                       mIndexBuffer);
}

void VulkanMeshResources::UploadDeviceBuffer(const void* data, size_t size,
                                             VkBufferUsageFlags usage, VulkanBuffer& buffer) {
    // The previous buffer would otherwise be lost with its memory.
    ReleaseBuffer(buffer);
    // Vulkan forbids zero-sized buffers; an empty array simply has none.
    if (size == 0) {
        return;
    }
    VulkanMemory& memory = mRenderer->Memory();
    VulkanBuffer staging = memory.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                               VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                   VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    try {
        // Host-coherent memory: no flush needed before the copy.
        std::memcpy(staging.allocation.mapped, data, size);
        // Also a transfer source, so the contents can be copied back out and checked.
        buffer = memory.CreateBuffer(
            size, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | usage,
            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        mRenderer->Transfer().CopyBuffer(staging.buffer, buffer.buffer, size);
    } catch (...) {
        memory.Destroy(staging);
        if (buffer.buffer != VK_NULL_HANDLE) {
            memory.Destroy(buffer);
        }
        throw;
    }
    // The copy waited for the queue: nothing reads the staging buffer any more.
    memory.Destroy(staging);
}

void VulkanMeshResources::ReleaseBuffer(VulkanBuffer& buffer) {
    mRenderer->DestroyLater(buffer);
}

bool VulkanMeshResources::IsOnGPU() const {
    return bIsOnGPU;
}

void VulkanMeshResources::Shutdown() {
    ReleaseBuffer(mIndexBuffer);
    ReleaseBuffer(mVertexBuffer);
    bIsOnGPU = false;
}

size_t VulkanMeshResources::GetVertexBufferSize() const {
    return mVertexBufferSize;
}

size_t VulkanMeshResources::GetIndexBufferSize() const {
    return mIndexBufferSize;
}

VkBuffer VulkanMeshResources::GetVertexBuffer() const {
    return mVertexBuffer.buffer;
}

VkBuffer VulkanMeshResources::GetIndexBuffer() const {
    return mIndexBuffer.buffer;
}

} // namespace lorvane
