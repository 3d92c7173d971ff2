/*
 * Copies what the engine needs from an Assimp material into a ModelMaterial: its name, the texture
 * paths for each engine TextureType found through sTextureTypeMappings, a base colour and one base
 * colour texture path. All of it is filled once in the constructor. The owning Model is kept as a
 * pointer for GetModel.
 */
#include "model_material.h"

#include "model.h"
#include "utility.h"

#include <assimp/material.h>
#include <assimp/types.h>

namespace lorvane {

// Every value Enum<TextureType>() yields needs an entry here, since the constructor looks each one
// up with at, which throws on a missing key.
const std::map<TextureType, unsigned int> ModelMaterial::sTextureTypeMappings = {
    {Difffuse, aiTextureType_DIFFUSE},
    {SpecularMap, aiTextureType_SPECULAR},
    {Ambient, aiTextureType_AMBIENT},
    {Emissive, aiTextureType_EMISSIVE},
    {Heightmap, aiTextureType_HEIGHT},
    {NormalMap, aiTextureType_NORMALS},
    {SpecularPowerMap, aiTextureType_SHININESS},
    {DisplacementMap, aiTextureType_DISPLACEMENT},
    {LightMap, aiTextureType_LIGHTMAP},
};

// Name, textures and base colour keep their member defaults.
ModelMaterial::ModelMaterial(Model& model) : mModel(&model) {}

ModelMaterial::ModelMaterial(Model& model, const aiMaterial& material) : mModel(&model) {
    // A material without a name keeps an empty one.
    aiString name;
    if (material.Get(AI_MATKEY_NAME, name) == aiReturn_SUCCESS) {
        mName = name.C_Str();
    }
    for (TextureType type : Enum<TextureType>()) {
        const auto assimpType = static_cast<aiTextureType>(sTextureTypeMappings.at(type));
        const unsigned int count = material.GetTextureCount(assimpType);
        // Types with no textures get no map entry, so Textures() lacks that key rather than
        // holding an empty list.
        if (count == 0) {
            continue;
        }
        std::vector<std::string> paths;
        paths.reserve(count);
        for (unsigned int i = 0; i < count; ++i) {
            aiString path;
            // Unreadable entries are skipped; the list may end up shorter than declared.
            if (material.GetTexture(assimpType, i, &path) == aiReturn_SUCCESS) {
                paths.emplace_back(path.C_Str());
            }
        }
        mTextures.emplace(type, std::move(paths));
    }
    aiColor4D color;
    // The base colour key wins over the diffuse colour through short-circuiting; when neither is
    // present mBaseColor keeps its default.
    if (material.Get(AI_MATKEY_BASE_COLOR, color) == aiReturn_SUCCESS ||
        material.Get(AI_MATKEY_COLOR_DIFFUSE, color) == aiReturn_SUCCESS) {
        mBaseColor = glm::vec4(color.r, color.g, color.b, color.a);
    }
    // Only the first texture of the first type that has one is kept: a material with both a base
    // colour and a diffuse texture records the base colour one.
    for (const aiTextureType type : {aiTextureType_BASE_COLOR, aiTextureType_DIFFUSE}) {
        aiString path;
        if (material.GetTextureCount(type) > 0 &&
            material.GetTexture(type, 0, &path) == aiReturn_SUCCESS) {
            mBaseColorTexture = path.C_Str();
            break;
        }
    }
}

Model& ModelMaterial::GetModel() {
    return *mModel;
}

const std::string& ModelMaterial::Name() const {
    return mName;
}

std::map<TextureType, std::vector<std::string>> ModelMaterial::Textures() const {
    return mTextures;
}

} // namespace lorvane
