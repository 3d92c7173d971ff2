#pragma once

#include <glm/glm.hpp>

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
    // The base colour factor: glTF baseColorFactor, the FBX or OBJ (Kd) diffuse colour; white
    // when the file gives none.
    const glm::vec4& BaseColor() const { return mBaseColor; }
    // The base colour texture as the file names it (glTF baseColorTexture, the FBX diffuse
    // texture, OBJ map_Kd); empty when there is none.
    const std::string& BaseColorTexture() const { return mBaseColorTexture; }
    // Its encoded image (PNG or JPEG) when the file carries it (GLB, data: URIs); empty when the
    // texture is a file beside the model.
    const std::vector<unsigned char>& EmbeddedBaseColorTexture() const { return mEmbedded; }

private:
    friend class Model;
    ModelMaterial(Model& model, const aiMaterial& material);

    // Which Assimp texture type (aiTextureType) fills each TextureType.
    static const std::map<TextureType, unsigned int> sTextureTypeMappings;

    Model* mModel = nullptr;
    std::string mName;
    std::map<TextureType, std::vector<std::string>> mTextures;
    glm::vec4 mBaseColor{1.0f};
    std::string mBaseColorTexture;
    std::vector<unsigned char> mEmbedded;
};

} // namespace lorvane
