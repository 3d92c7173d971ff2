#pragma once

#include <map>
#include <string>
#include <vector>

struct aiMaterial;

namespace lorvane {

class Model;

enum TextureType : unsigned int {
    Difffuse = 0,
    SpecularMap,
    Ambient,
    Emissive,
    Heightmap,
    NormalMap,
    SpecularPowerMap,
    DisplacementMap,
    LightMap,
    Begin = Difffuse,
    End = LightMap
};

// One material of an imported model: its name and the texture paths stored in the file.
class ModelMaterial {
public:
    // An empty material (no name, no textures) belonging to model.
    ModelMaterial(Model& model);

    Model& GetModel();
    const std::string& Name() const;
    // Paths per texture type; a type has an entry only when the file declares one or more.
    std::map<TextureType, std::vector<std::string>> Textures() const;

private:
    friend class Model;
    ModelMaterial(Model& model, const aiMaterial& material);

    // Which Assimp texture type (aiTextureType) fills each TextureType.
    static const std::map<TextureType, unsigned int> sTextureTypeMappings;

    Model* mModel = nullptr;
    std::string mName;
    std::map<TextureType, std::vector<std::string>> mTextures;
};

} // namespace lorvane
