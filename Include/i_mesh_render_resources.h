/*
 * Interface for a mesh's GPU side: one vertex buffer in any of three vertex layouts plus a 32-bit
 * index buffer, with queries for their byte sizes.
 */
#pragma once

#include "vertex_declarations.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvane {

class IMeshRenderResources {
public:
    virtual ~IMeshRenderResources() = default;
    // Vectors are taken by value, so callers can move their data in without copying.
    virtual void CreateVertexBuffer(std::vector<Vertex2D> vertices) = 0;
    virtual void CreateVertexBuffer(std::vector<VertexPositionColorTexture> vertices) = 0;
    virtual void CreateVertexBuffer(std::vector<VertexPositionColorTextureNormalTangent> vertices) = 0;
    virtual void CreateIndexBuffer(std::vector<uint32_t> indices) = 0;
    virtual bool IsOnGPU() const = 0;
    virtual void Shutdown() = 0;
    // Byte sizes: element count times stride, or times 4 for indices.
    virtual size_t GetVertexBufferSize() const = 0;
    virtual size_t GetIndexBufferSize() const = 0;
};

} // namespace lorvane
