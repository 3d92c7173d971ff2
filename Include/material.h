#pragma once

#include "i_material_render_resources.h"
#include "material_types.h"

#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace lorvane {

class IRenderer;

// A named rendering recipe: settings that choose the shaders and pipeline state, named
// parameters packed into one uniform block, and the textures a drawable samples. Owns its GPU
// counterpart, which only the renderer can make.
class Material {
public:
    // No GPU work; the renderer is not owned.
    Material(IRenderer* renderer, MaterialSettings settings);

    const MaterialSettings GetMaterialSettings() const;

    // Each inserts the parameter into the map of its kind or overwrites its value there. A name
    // keeps the place it got when first set.
    void SetFloat(const std::string& name, float value);
    void SetVec3(const std::string& name, glm::vec3 value);
    void SetVec4(const std::string& name, glm::vec4 value);

    // Appends without a duplicate check; the position decides the texture's binding.
    void AddTexture(const std::string& textureName);
    std::vector<std::string> GetTextures() const;

    // Packs the parameters anew into a std140 block: all floats, then all vec3s, then all vec4s,
    // each kind in the order its names were first set. Shaders declare the block's members in
    // that same order. The buffer ends right after the last parameter's slot.
    PackedMaterialData PackMaterialParameters() const;

    // Shuts down any previous GPU counterpart, then gets a new one from the renderer and builds it.
    void InitializeRenderResources();
    // Shuts the GPU counterpart down and drops it; does nothing when there is none.
    void ReleaseRenderResources();
    // Null before InitializeRenderResources and after ReleaseRenderResources.
    IMaterialRenderResources* GetMaterialRenderResources() const;

private:
    friend struct MaterialStd140Probe; // lets the tests reach the std140 rules

    static size_t std140_align(MaterialParameterLayoutEntry::Type type);
    static size_t std140_size(MaterialParameterLayoutEntry::Type type);

    std::unordered_map<std::string, float> mFloatParameters;
    std::unordered_map<std::string, glm::vec3> mVec3Parameters;
    std::unordered_map<std::string, glm::vec4> mVec4Parameters;
    MaterialSettings mMaterialSettings;
    std::vector<std::string> mTextures;
    IRenderer* mRenderer = nullptr;
    std::unique_ptr<IMaterialRenderResources> mGpuHandle;

    // Names of each kind in the order they were first set: the packing order, which hash-map
    // iteration cannot give deterministically.
    std::vector<std::string> mFloatOrder;
    std::vector<std::string> mVec3Order;
    std::vector<std::string> mVec4Order;
};

} // namespace lorvane
