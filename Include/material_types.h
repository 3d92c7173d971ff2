#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lorvane {

enum class MaterialDomain : int { Surface3D = 0, Sprite2D = 1 };

enum class BlendMode : int { Opaque = 0, Translucent = 1 };

// Stored and handed back with the settings; the library never branches on it.
enum class ShadingModel : int { Lit = 0, Unlit = 1 };

struct MaterialSettings {
    // Unique name of the material and stem of its shader file names.
    std::string materialName;
    // Stem of the shader file names when several materials share one shader pair; empty means
    // materialName.
    std::string shaderName;
    MaterialDomain materialDomain = MaterialDomain::Surface3D;
    BlendMode blendMode = BlendMode::Opaque;
    ShadingModel shadingModel = ShadingModel::Lit;
    // For Sprite2D materials: the shaders read only the standard 2D vertex inputs (position,
    // colour, texture coordinates) and the transformation block, applying model, view and
    // projection as the built-in sprite shaders do, and the material parameters are the same
    // for every draw. Consecutive drawables of such a material and the same textures are then
    // merged into one draw, their corners moved into world space on the CPU.
    bool batchable = false;
    // For Surface3D materials: the shaders read the scene's lights (Scene::GetLighting) as a
    // uniform block bound after the parameter block, laid out as docs/3d.md shows. The block is
    // written once per frame and shared by every draw.
    bool readsLighting = false;
    // For Surface3D materials: the vertex shader also reads a MeshInstance per instance (the
    // transform's columns at locations 5 to 8, the colour at 9). Set on the variants that
    // InstancedMesh makes; see MaterialCache::ProvideInstancedMaterial.
    bool instanced = false;
};

// Where one parameter sits in a packed parameter block.
struct MaterialParameterLayoutEntry {
    enum class Type : int { Float = 0, Vec3 = 1, Vec4 = 2 };

    std::string name;
    // Byte offset of the parameter's first byte in PackedMaterialData::buffer.
    size_t offset = 0;
    // Bytes of data: 4, 12 or 16; the filler after a vec3 is not counted.
    size_t size = 0;
    Type type = Type::Float;
};

// A material's parameters as one std140 uniform block. An empty buffer means the material has
// no parameter block; test the buffer, not the layout.
struct PackedMaterialData {
    std::vector<uint8_t> buffer;
    // One entry per parameter, in packing order.
    std::vector<MaterialParameterLayoutEntry> layout;
};

} // namespace lorvane
