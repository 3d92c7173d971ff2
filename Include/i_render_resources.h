#pragma once

#include "vertex_declarations.h"

#include <cstddef>
#include <string>
#include <vector>

namespace lorvane {

class Material;
class MeshDataGpu;
class TextureCache;
struct MeshInstance;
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

    // Instances of the mesh, for resources initialised with an instanced material: MapInstances
    // gives room for `instanceCount` records in the current frame slot, which the caller fills;
    // SubmitInstances then records one draw of that many instances. Zero instances give null and
    // draw nothing. A backend without instancing gives null and ignores the submission.
    virtual MeshInstance* MapInstances(size_t /*instanceCount*/) { return nullptr; }
    virtual void SubmitInstances(Transformations3D& /*transformations*/,
                                 const PackedMaterialData& /*materialParameters*/,
                                 size_t /*instanceCount*/) {}

    // Textures bound instead of the material's, in the material's order (empty: the
    // material's own). Takes effect at the next Initialize, which throws naming a texture that
    // is not loaded. A backend without per-drawable textures ignores it.
    virtual void SetTextures(const std::vector<std::string>& /*textureNames*/) {}
    // Room in the frame's vertex stream for `quadCount` quads (corners as the Quad2D mesh's)
    // drawn with these transformations and parameters; fill all of it before anything else is
    // drawn. `worldSpace` comes back true when the corners must be written already moved by
    // the model transformation: the material is batchable, and the backend merges the quads with
    // the ones mapped just before when everything they share is the same. False: write them as
    // they are, and the shaders apply the model. Null when the backend cannot (the caller then
    // draws as before).
    virtual Vertex2D* MapDrawQuads(size_t /*quadCount*/,
                                   const Transformations2D& /*transformations*/,
                                   const PackedMaterialData& /*materialParameters*/,
                                   bool& worldSpace) {
        worldSpace = false;
        return nullptr;
    }
};

} // namespace lorvane
