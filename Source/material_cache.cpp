/*
 * Owns every material by name and builds them on demand: a fixed set of built-ins, translucent 2D
 * materials keyed by shader and texture, a lit 3D material, and instanced copies of 3D materials.
 * Each Provide method first looks up the name it derives; if that misses, it fills in settings,
 * initializes the GPU resources and stores the result. The map holds shared ownership, so a
 * returned pointer stays valid until its name is removed or replaced. ReloadShaders and ReleaseAll
 * walk the whole map.
 */
#include "material_cache.h"

#include "i_material_render_resources.h"
#include "i_renderer.h"
#include "image_data.h"
#include "material.h"
#include "texture_cache.h"

#include <cstring>
#include <stdexcept>
#include <utility>

namespace lorvane {

namespace {

// One row of the built-in table. Since shaderName is left empty, the material name also selects
// the shader.
struct BuiltInMaterial {
    const char* name;
    MaterialDomain domain;
    BlendMode blendMode;
    ShadingModel shadingModel;
    const char* texture;
};

// Created in this order; each names its shader pair and the texture it samples.
const BuiltInMaterial kBuiltInMaterials[] = {
    {"BasicTexture3D", MaterialDomain::Surface3D, BlendMode::Opaque, ShadingModel::Unlit,
     "test_cube_color"},
    {"FlatColorFiltering", MaterialDomain::Surface3D, BlendMode::Opaque, ShadingModel::Unlit,
     "D4FontTextureSegoeScript"},
    // Alpha blended: a sprite's colour alpha, and its texture's, is opacity.
    {"Quad2D", MaterialDomain::Sprite2D, BlendMode::Translucent, ShadingModel::Unlit,
     "PNG_transparency_demonstration_1"},
};

const char* const kSpriteTintShader = "SpriteTint";
const char* const kTextShader = "Text2D";
const char* const kLitMaterial = "Lit3D";
// Name of the 1x1 white texture that the lit material samples.
const char* const kLitWhiteTexture = "Lit3D:white";
const char* const kShapeShader = "Shape2D";

} // namespace

MaterialCache::MaterialCache(IRenderer* renderer) : mRenderer(renderer) {}

MaterialCache::~MaterialCache() = default;

// Each built-in goes through AddMaterial, so a built-in whose name is already stored replaces the
// stored material. The texture is added before the render resources are initialized from the
// material.
void MaterialCache::CreateBuildInMaterials() {
    for (const BuiltInMaterial& builtIn : kBuiltInMaterials) {
        MaterialSettings settings;
        settings.materialName = builtIn.name;
        settings.materialDomain = builtIn.domain;
        settings.blendMode = builtIn.blendMode;
        settings.shadingModel = builtIn.shadingModel;
        // The sprite shaders read only the standard 2D inputs: draws of them merge.
        settings.batchable = builtIn.domain == MaterialDomain::Sprite2D;
        AddMaterial(settings);
        Material* material = GetMaterial(builtIn.name);
        material->AddTexture(builtIn.texture);
        material->InitializeRenderResources();
    }
}

void MaterialCache::AddMaterial(MaterialSettings settings) {
    // A material with an empty name is dropped, so it can never be looked up.
    if (settings.materialName.empty()) {
        return;
    }
    const std::string name = settings.materialName;
    mMaterials[name] = std::make_shared<Material>(mRenderer, std::move(settings));
}

// Returns null for an unknown name; the map keeps ownership.
Material* MaterialCache::GetMaterial(std::string name) {
    const auto found = mMaterials.find(name);
    return found != mMaterials.end() ? found->second.get() : nullptr;
}

Material* MaterialCache::ProvideSpriteTintMaterial(const std::string& textureName) {
    return ProvideTranslucentSpriteMaterial(kSpriteTintShader, textureName);
}

Material* MaterialCache::ProvideTextMaterial(const std::string& atlasTextureName) {
    return ProvideTranslucentSpriteMaterial(kTextShader, atlasTextureName);
}

Material* MaterialCache::ProvideShapeMaterial() {
    return ProvideTranslucentSpriteMaterial(kShapeShader, "");
}

Material* MaterialCache::ProvideTranslucentSpriteMaterial(const char* shaderName,
                                                          const std::string& textureName) {
    // The key is the shader alone for an untextured material, and shader:texture otherwise;
    // SpriteTint with a texture named ui gives SpriteTint:ui. The same pair always maps to the
    // same material.
    const std::string name =
        textureName.empty() ? shaderName : std::string(shaderName) + ":" + textureName;
    if (Material* existing = GetMaterial(name)) {
        return existing;
    }
    MaterialSettings settings;
    settings.materialName = name;
    settings.shaderName = shaderName;
    settings.materialDomain = MaterialDomain::Sprite2D;
    settings.blendMode = BlendMode::Translucent;
    settings.shadingModel = ShadingModel::Unlit;
    settings.batchable = true;
    auto material = std::make_shared<Material>(mRenderer, settings);
    if (!textureName.empty()) {
        material->AddTexture(textureName);
    }
    return InitializeAndStore(std::move(material));
}

Material* MaterialCache::ProvideLitMaterial(TextureCache& textures) {
    if (Material* existing = GetMaterial(kLitMaterial)) {
        return existing;
    }
    // The white texture is added only when the texture cache lacks it, so a later rebuild reuses
    // it.
    if (textures.GetTextureResources(kLitWhiteTexture) == nullptr) {
        ImageData white(1, 1);
        white.Fill(Color(255, 255, 255));
        textures.AddTexture(kLitWhiteTexture, std::move(white));
    }
    MaterialSettings settings;
    settings.materialName = kLitMaterial;
    settings.materialDomain = MaterialDomain::Surface3D;
    settings.blendMode = BlendMode::Opaque;
    settings.shadingModel = ShadingModel::Lit;
    settings.readsLighting = true;
    auto material = std::make_shared<Material>(mRenderer, settings);
    // The order the shaders declare them in: floats, then vec4s.
    material->SetFloat("shininess", 32.0f);
    material->SetFloat("specular", 0.25f);
    material->SetVec4("baseColor", glm::vec4(1.0f));
    material->AddTexture(kLitWhiteTexture);
    return InitializeAndStore(std::move(material));
}

Material* MaterialCache::ProvideInstancedMaterial(Material& base) {
    const MaterialSettings baseSettings = base.GetMaterialSettings();
    // Lit3D becomes Lit3D:Instanced. The lookup comes before the domain check, so a material
    // already stored is returned without that check.
    const std::string name = baseSettings.materialName + ":Instanced";
    if (Material* existing = GetMaterial(name)) {
        return existing;
    }
    // A base outside the 3D domain throws rather than returning null.
    if (baseSettings.materialDomain != MaterialDomain::Surface3D) {
        throw std::runtime_error("material \"" + baseSettings.materialName +
                                 "\" cannot draw instances: only Surface3D materials can");
    }
    MaterialSettings settings = baseSettings;
    settings.materialName = name;
    // The shader is the base's shader, or the base's name when it has none, with Instanced
    // appended: Lit3D gives Lit3DInstanced.
    settings.shaderName =
        (baseSettings.shaderName.empty() ? baseSettings.materialName : baseSettings.shaderName) +
        "Instanced";
    settings.instanced = true;
    auto material = std::make_shared<Material>(mRenderer, settings);
    // The parameters in the base's packing order, so the block is laid out the same.
    const PackedMaterialData packed = base.PackMaterialParameters();
    // Each value is read back from its offset. The setters record names in layout order, floats
    // then vec3s then vec4s, so repacking produces the same offsets.
    for (const MaterialParameterLayoutEntry& entry : packed.layout) {
        const uint8_t* value = packed.buffer.data() + entry.offset;
        if (entry.type == MaterialParameterLayoutEntry::Type::Float) {
            float f = 0.0f;
            std::memcpy(&f, value, sizeof(f));
            material->SetFloat(entry.name, f);
        } else if (entry.type == MaterialParameterLayoutEntry::Type::Vec3) {
            glm::vec3 v(0.0f);
            std::memcpy(&v, value, sizeof(v));
            material->SetVec3(entry.name, v);
        } else {
            glm::vec4 v(0.0f);
            std::memcpy(&v, value, sizeof(v));
            material->SetVec4(entry.name, v);
        }
    }
    for (const std::string& texture : base.GetTextures()) {
        material->AddTexture(texture);
    }
    return InitializeAndStore(std::move(material));
}

Material* MaterialCache::ProvideMaterial(const std::string& name, TextureCache* textures,
                                         bool instanced) {
    Material* material = GetMaterial(name);
    if (material == nullptr && name == kLitMaterial && textures != nullptr) {
        // Made on first use, so projects that never light anything need no Lit3D shaders.
        material = ProvideLitMaterial(*textures);
    }
    // A null result passes straight through, and a non-instanced request returns the base
    // unchanged.
    if (material == nullptr || !instanced) {
        return material;
    }
    return ProvideInstancedMaterial(*material);
}

Material* MaterialCache::InitializeAndStore(std::shared_ptr<Material> material) {
    // Stored only once its pipeline exists, so a failure leaves no half-made material behind.
    try {
        material->InitializeRenderResources();
    } catch (...) {
        // The partly made counterpart is shut down before the exception propagates; the material
        // is then destroyed with the local shared_ptr.
        material->ReleaseRenderResources();
        throw;
    }
    Material* stored = material.get();
    // Keyed by the name in the settings, which is the name the Provide methods look up.
    mMaterials[material->GetMaterialSettings().materialName] = std::move(material);
    return stored;
}

void MaterialCache::RemoveMaterial(std::string name) {
    const auto found = mMaterials.find(name);
    if (found == mMaterials.end()) {
        return;
    }
    // Resources are shut down while the material is still alive, before erase destroys it.
    found->second->ReleaseRenderResources();
    mMaterials.erase(found);
}

size_t MaterialCache::ReloadShaders(const std::string& shaderName) {
    size_t reloaded = 0;
    for (auto& [name, material] : mMaterials) {
        const std::string shader = material->GetMaterialSettings().shaderName;
        IMaterialRenderResources* resources = material->GetMaterialRenderResources();
        // A material with no shaderName matches by its own name, as the built-ins and Lit3D do.
        // Materials without render resources are skipped and not counted.
        if ((shader.empty() ? name : shader) == shaderName && resources != nullptr) {
            resources->ReloadShaders();
            ++reloaded;
        }
    }
    return reloaded;
}

void MaterialCache::ReleaseAll() {
    // Releases GPU resources but keeps every material in the map; calling
    // InitializeRenderResources on a material rebuilds its resources.
    for (auto& [name, material] : mMaterials) {
        (void)name;
        material->ReleaseRenderResources();
    }
}

} // namespace lorvane
