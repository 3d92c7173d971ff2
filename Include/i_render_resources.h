#pragma once

#include "vertex_declarations.h"

#include <cstddef>

namespace lorvane {

class Material;
class MeshDataGpu;
class TextureCache;
struct PackedMaterialData;

// Per-drawable GPU resources: uniform buffers and descriptor sets for each frame slot.
class IRenderResources {
public:
    virtual ~IRenderResources() = default;
    // The three pointers are not owned and must outlive this object.
    virtual void Initialize(Material* material, MeshDataGpu* meshData,
                            TextureCache* textureCache) = 0;
    // Write the current frame slot's buffers and record the indexed draw; call inside the
    // render pass. The transformations may be modified.
    virtual void SubmitResources(Transformations2D& transformations,
                                 const PackedMaterialData& materialParameters) = 0;
    virtual void SubmitResources(Transformations3D& transformations,
                                 const PackedMaterialData& materialParameters) = 0;
    virtual void Shutdown() = 0;

    // Quads streamed every frame instead of a mesh, for resources initialised with a null mesh
    // and a Sprite2D material. MapQuads gives room for `quadCount` quads of four vertices each
    // (corners bottom-left, bottom-right, top-right, top-left, as the Quad2D mesh) in the
    // current frame slot; the caller fills it, then SubmitQuads records one indexed draw of
    // them. One submission per frame. Zero quads gives null and allocates nothing.
    virtual Vertex2D* MapQuads(size_t quadCount) = 0;
    virtual void SubmitQuads(Transformations2D& transformations,
                             const PackedMaterialData& materialParameters, size_t quadCount) = 0;
};

} // namespace lorvane
