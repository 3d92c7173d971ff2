#pragma once

#include "material_types.h"

#include <memory>
#include <string>
#include <unordered_map>

namespace lorvane {

class IRenderer;
class Material;
class TextureCache;

// Owns every material by name. Their pipelines take the window's size as dynamic state, so they
// live through window resizes.
class MaterialCache {
public:
    explicit MaterialCache(IRenderer* renderer);
    // Materials are destroyed without GPU shutdown (ReleaseAll comes first).
    ~MaterialCache();
    MaterialCache(const MaterialCache&) = delete;
    MaterialCache& operator=(const MaterialCache&) = delete;

    // "BasicTexture3D", "FlatColorFiltering" and "Quad2D", each with its pipeline built before
    // the next is added. Throws when a shader pair is missing or a pipeline cannot be built.
    void CreateBuildInMaterials();
    // Stores a new material, replacing any of the same name; an empty name is ignored. The
    // caller adds textures and parameters, then calls InitializeRenderResources on it.
    void AddMaterial(MaterialSettings settings);
    // Null when no material has that name.
    Material* GetMaterial(std::string name);
    // The tinting sprite material for the texture: a translucent Sprite2D material whose
    // vertex colour multiplies the texel (alpha is opacity), named "SpriteTint:" followed by the
    // texture name and drawn with the "SpriteTint" shader pair. Created with its pipeline on
    // first request, returned as is afterwards; projects that never ask need no SpriteTint
    // shaders. Throws when the shader pair is missing or the pipeline cannot be built.
    Material* ProvideSpriteTintMaterial(const std::string& textureName);
    // The text material for a font atlas: "Text2D:" followed by the atlas's texture name, drawn
    // with the "Text2D" shader pair, which multiplies the glyph coverage (the texel's alpha) by
    // the vertex colour. Created on first request like the tinting material.
    Material* ProvideTextMaterial(const std::string& atlasTextureName);
    // The lit material "Lit3D" (Surface3D, ShadingModel::Lit, reads the scene's lights):
    // Blinn-Phong on the "Lit3D" shader pair, base colour = texture x vertex colour x the vec4
    // parameter "baseColor", highlight by the floats "shininess" and "specular". Its texture is
    // a white texel added to `textures` as "Lit3D:white", so the base colour alone shows until a
    // drawable names its own. Created with its pipeline on first request, like the tinting
    // material. Throws when the shader pair is missing or the pipeline cannot be built.
    Material* ProvideLitMaterial(TextureCache& textures);
    // The instanced variant of a Surface3D material, for InstancedMesh: "<name>:Instanced" with
    // the same settings, parameters and textures, drawn with the shader pair "<shader>Instanced"
    // (Lit3DInstanced and BasicTexture3DInstanced are built in). Made on first request from the
    // base material as it is then; throws naming the base for a Sprite2D material, when the
    // shader pair is missing or the pipeline cannot be built.
    Material* ProvideInstancedMaterial(Material& base);
    // The material a drawable names: a stored one, "Lit3D" made on first use (needs the
    // textures), and its instanced variant when `instanced`. Null when there is no such
    // material; the variant's errors propagate.
    Material* ProvideMaterial(const std::string& name, TextureCache* textures, bool instanced);
    // The colour-only material of shapes: "Shape2D", a translucent Sprite2D material without
    // textures drawn with the "Shape2D" shader pair, which outputs the vertex colour (alpha is
    // opacity). Created on first request like the tinting material.
    Material* ProvideShapeMaterial();
    // Releases the material's GPU resources, then destroys it; absent names are ignored.
    void RemoveMaterial(std::string name);
    // Rebuilds the pipeline of every material drawn with the shader pair of that name (its
    // folder below Content/Shaders) from the files; returns how many. Throws as building them
    // does, materials before the failing one keeping their new pipelines.
    size_t ReloadShaders(const std::string& shaderName);
    // Releases every material's GPU resources; the materials stay.
    void ReleaseAll();

private:
    // A translucent Sprite2D material named "<shaderName>:<textureName>" sampling the texture,
    // or named after the shaders alone without a texture.
    Material* ProvideTranslucentSpriteMaterial(const char* shaderName,
                                               const std::string& textureName);
    // Builds the material's pipeline and stores it under its name; nothing is stored when the
    // pipeline cannot be built.
    Material* InitializeAndStore(std::shared_ptr<Material> material);

    IRenderer* mRenderer = nullptr;
    std::unordered_map<std::string, std::shared_ptr<Material>> mMaterials;
};

} // namespace lorvane
