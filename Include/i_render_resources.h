#pragma once

#include "vertex_declarations.h"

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
};

} // namespace lorvane
