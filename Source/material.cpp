/*
 * Holds a material's settings, its texture names and its named float, vec3 and vec4 parameters,
 * and packs the parameters into a std140-style uniform block. Each parameter kind keeps a map of
 * values and a list of names in first-set order, so setting a name again changes its value without
 * moving it. PackMaterialParameters lays out all floats, then all vec3s, then all vec4s, each
 * group in that order. InitializeRenderResources gets a GPU counterpart from the renderer and
 * hands it this material; ReleaseRenderResources shuts that counterpart down.
 */
#include "material.h"

#include "i_renderer.h"

#include <glm/gtc/type_ptr.hpp>

#include <cstring>
#include <utility>

namespace lorvane {

namespace {

template <typename Value>
void SetParameter(std::unordered_map<std::string, Value>& parameters,
                  std::vector<std::string>& order, const std::string& name, const Value& value) {
    // insert_or_assign reports true only for a new name, so the order list never holds duplicates.
    if (parameters.insert_or_assign(name, value).second) {
        order.push_back(name);
    }
}

const float* FloatsOf(const float& value) {
    return &value;
}
const float* FloatsOf(const glm::vec3& value) {
    return glm::value_ptr(value);
}
const float* FloatsOf(const glm::vec4& value) {
    return glm::value_ptr(value);
}

} // namespace

Material::Material(IRenderer* renderer, MaterialSettings settings)
    : mMaterialSettings(std::move(settings)), mRenderer(renderer) {}

const MaterialSettings Material::GetMaterialSettings() const {
    return mMaterialSettings;
}

void Material::SetFloat(const std::string& name, float value) {
    SetParameter(mFloatParameters, mFloatOrder, name, value);
}

void Material::SetVec3(const std::string& name, glm::vec3 value) {
    SetParameter(mVec3Parameters, mVec3Order, name, value);
}

void Material::SetVec4(const std::string& name, glm::vec4 value) {
    SetParameter(mVec4Parameters, mVec4Order, name, value);
}

void Material::AddTexture(const std::string& textureName) {
    mTextures.push_back(textureName);
}

std::vector<std::string> Material::GetTextures() const {
    return mTextures;
}

PackedMaterialData Material::PackMaterialParameters() const {
    PackedMaterialData packed;
    packed.layout.reserve(mFloatOrder.size() + mVec3Order.size() + mVec4Order.size());
    size_t offset = 0;

    auto packGroup = [&](const auto& order, const auto& parameters,
                         MaterialParameterLayoutEntry::Type type) {
        for (const std::string& name : order) {
            const auto& value = parameters.at(name);
            const size_t alignment = std140_align(type);
            // Rounds offset up to the alignment, a power of two. For example, two floats end at 8,
            // so a following vec3 starts at (8 + 15) & ~15 = 16.
            offset = (offset + alignment - 1) & ~(alignment - 1);
            // The entry records the value's own size, 12 bytes for a vec3, while the slot it
            // occupies is std140_size.
            packed.layout.push_back({name, offset, sizeof(value), type});
            // Growing zero-fills, so alignment gaps and a vec3's last 4 bytes stay zero.
            packed.buffer.resize(offset + std140_size(type), 0);
            std::memcpy(packed.buffer.data() + offset, FloatsOf(value), sizeof(value));
            offset += std140_size(type);
        }
    };
    packGroup(mFloatOrder, mFloatParameters, MaterialParameterLayoutEntry::Type::Float);
    packGroup(mVec3Order, mVec3Parameters, MaterialParameterLayoutEntry::Type::Vec3);
    packGroup(mVec4Order, mVec4Parameters, MaterialParameterLayoutEntry::Type::Vec4);
    return packed;
}

void Material::InitializeRenderResources() {
    // A counterpart dropped without Shutdown would leak its pipeline and layout.
    ReleaseRenderResources();
    mGpuHandle.reset(mRenderer->ProvideMaterialRenderResources());
    mGpuHandle->Initialize(this);
}

void Material::ReleaseRenderResources() {
    if (!mGpuHandle) {
        return;
    }
    mGpuHandle->Shutdown();
    mGpuHandle.reset();
}

IMaterialRenderResources* Material::GetMaterialRenderResources() const {
    return mGpuHandle.get();
}

// A vec3 is aligned and sized like a vec4, at 16 bytes, as std140 requires; a float takes 4.
size_t Material::std140_align(MaterialParameterLayoutEntry::Type type) {
    switch (type) {
    case MaterialParameterLayoutEntry::Type::Vec3:
    case MaterialParameterLayoutEntry::Type::Vec4:
        return 16;
    case MaterialParameterLayoutEntry::Type::Float:
    default:
        return 4;
    }
}

size_t Material::std140_size(MaterialParameterLayoutEntry::Type type) {
    switch (type) {
    case MaterialParameterLayoutEntry::Type::Vec3:
    case MaterialParameterLayoutEntry::Type::Vec4:
        return 16;
    case MaterialParameterLayoutEntry::Type::Float:
    default:
        return 4;
    }
}

} // namespace lorvane
