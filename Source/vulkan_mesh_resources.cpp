/*
 * Moves mesh vertices and indices into device-local buffers by way of a host-visible staging
 * buffer copied with the renderer's CopyBuffer. The object keeps each buffer/memory pair until
 * Shutdown or the next upload of the same kind. The three CreateVertexBuffer overloads share one
 * template that differs only in vertex size. bIsOnGPU reflects the vertex buffer alone; the index
 * buffer's presence is seen through GetIndexBuffer.
 */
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
    // Byte size used both for the copy and by GetVertexBufferSize; an empty vector gives 0, which
    // leaves the vertex buffer null.
    mVertexBufferSize = vertices.size() * sizeof(V);
    UploadDeviceBuffer(vertices.data(), mVertexBufferSize, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                       mVertexBuffer, mVertexBufferMemory);
    // An empty vertex array therefore reads as not on the GPU.
    bIsOnGPU = mVertexBuffer != VK_NULL_HANDLE;
}

// Does not touch bIsOnGPU: a mesh without indices still reports true if it has vertices.
void VulkanMeshResources::CreateIndexBuffer(std::vector<uint32_t> indices) {
    mIndexBufferSize = indices.size() * sizeof(uint32_t);
    UploadDeviceBuffer(indices.data(), mIndexBufferSize, VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                       mIndexBuffer, mIndexBufferMemory);
}

void VulkanMeshResources::UploadDeviceBuffer(const void* data, size_t size,
                                             VkBufferUsageFlags usage, VkBuffer& buffer,
                                             VkDeviceMemory& memory) {
    // The previous buffer would otherwise be lost with its memory.
    DestroyBuffer(buffer, memory);
    // Vulkan forbids zero-sized buffers; an empty array simply has none.
    if (size == 0) {
        return;
    }

    VkDevice device = mRenderer->GetLogicalDevice();
    VkBuffer stagingBuffer = VK_NULL_HANDLE;
    VkDeviceMemory stagingMemory = VK_NULL_HANDLE;
    mRenderer->CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                            stagingBuffer, stagingMemory);
    // Everything after the staging buffer exists is covered, so the staging buffer is destroyed
    // before any exception propagates.
    try {
        void* mapped = nullptr;
        if (vkMapMemory(device, stagingMemory, 0, size, 0, &mapped) != VK_SUCCESS) {
            throw std::runtime_error("failed to map mesh staging buffer memory!");
        }
        // Host-coherent memory: no flush needed before the copy.
        std::memcpy(mapped, data, size);
        vkUnmapMemory(device, stagingMemory);

        // Also a transfer source, so the contents can be copied back out and checked.
        mRenderer->CreateBuffer(
            size, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT | usage,
            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, buffer, memory);
        // The staging buffer is destroyed as soon as this returns, so the copy must be complete by
        // then.
        mRenderer->CopyBuffer(stagingBuffer, buffer, size);
    } catch (...) {
        DestroyBuffer(stagingBuffer, stagingMemory);
        throw;
    }
    DestroyBuffer(stagingBuffer, stagingMemory);
}

// Nulls each handle it destroys, so a repeated call, or one on a never-created pair, does nothing;
// the buffer goes before the memory bound to it.
void VulkanMeshResources::DestroyBuffer(VkBuffer& buffer, VkDeviceMemory& memory) {
    VkDevice device = mRenderer->GetLogicalDevice();
    if (buffer != VK_NULL_HANDLE) {
        vkDestroyBuffer(device, buffer, nullptr);
        buffer = VK_NULL_HANDLE;
    }
    if (memory != VK_NULL_HANDLE) {
        vkFreeMemory(device, memory, nullptr);
        memory = VK_NULL_HANDLE;
    }
}

bool VulkanMeshResources::IsOnGPU() const {
    return bIsOnGPU;
}

// Both pairs go back to null handles, so uploads after Shutdown start fresh.
void VulkanMeshResources::Shutdown() {
    DestroyBuffer(mIndexBuffer, mIndexBufferMemory);
    DestroyBuffer(mVertexBuffer, mVertexBufferMemory);
    bIsOnGPU = false;
}

size_t VulkanMeshResources::GetVertexBufferSize() const {
    return mVertexBufferSize;
}

size_t VulkanMeshResources::GetIndexBufferSize() const {
    return mIndexBufferSize;
}

VkBuffer VulkanMeshResources::GetVertexBuffer() const {
    return mVertexBuffer;
}

VkBuffer VulkanMeshResources::GetIndexBuffer() const {
    return mIndexBuffer;
}

} // namespace lorvane
