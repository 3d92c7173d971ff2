#include "material_cache.h"

#include "i_material_render_resources.h"
#include "i_renderer.h"
#include "material.h"

#include <utility>

namespace lorvane {

namespace {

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

} // namespace

MaterialCache::MaterialCache(IRenderer* renderer) : mRenderer(renderer) {}

MaterialCache::~MaterialCache() = default;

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
    if (settings.materialName.empty()) {
        return;
    }
    const std::string name = settings.materialName;
    mMaterials[name] = std::make_shared<Material>(mRenderer, std::move(settings));
}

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

Material* MaterialCache::ProvideTranslucentSpriteMaterial(const char* shaderName,
                                                          const std::string& textureName) {
    const std::string name = std::string(shaderName) + ":" + textureName;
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
    material->AddTexture(textureName);
    // Stored only once its pipeline exists, so a failure leaves no half-made material behind.
    try {
        material->InitializeRenderResources();
    } catch (...) {
        material->ReleaseRenderResources();
        throw;
    }
    mMaterials[name] = material;
    return material.get();
}

void MaterialCache::RemoveMaterial(std::string name) {
    const auto found = mMaterials.find(name);
    if (found == mMaterials.end()) {
        return;
    }
    found->second->ReleaseRenderResources();
    mMaterials.erase(found);
}

size_t MaterialCache::ReloadShaders(const std::string& shaderName) {
    size_t reloaded = 0;
    for (auto& [name, material] : mMaterials) {
        const std::string shader = material->GetMaterialSettings().shaderName;
        IMaterialRenderResources* resources = material->GetMaterialRenderResources();
        if ((shader.empty() ? name : shader) == shaderName && resources != nullptr) {
            resources->ReloadShaders();
            ++reloaded;
        }
    }
    return reloaded;
}

void MaterialCache::ReleaseAll() {
    for (auto& [name, material] : mMaterials) {
        (void)name;
        material->ReleaseRenderResources();
    }
}

} // namespace lorvane
