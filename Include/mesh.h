#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct aiMesh;

namespace lorvane {

class Model;
class ModelMaterial;

// One mesh of an imported model, copied out of the importer's scene.
class Mesh {
public:
    Model& GetModel();
    // The model's material the file gives the mesh; empty when it gives none.
    std::shared_ptr<ModelMaterial> GetMaterial() const;
    const std::string& Name() const;
    const std::vector<glm::vec3>& Vertices() const;
    // Empty when the file carries no normals.
    const std::vector<glm::vec3>& Normals() const;
    // Tangents and bitangents are both present or both empty.
    const std::vector<glm::vec3>& Tangents() const;
    const std::vector<glm::vec3>& BiNormals() const;
    // One inner vector of (u, v, w) per texture-coordinate channel.
    const std::vector<std::vector<glm::vec3>>& TextureCoordinates() const;
    // One inner vector of RGBA colours per vertex-colour channel.
    const std::vector<std::vector<glm::vec4>>& VertexColors() const;
    const std::vector<unsigned int>& Indices() const;
    uint32_t FaceCount() const;

private:
    friend class Model;
    Mesh(Model& model, const aiMesh& mesh);

    Model* mModel = nullptr;
    std::shared_ptr<ModelMaterial> mMaterial;
    std::string mName;
    std::vector<glm::vec3> mVertices;
    std::vector<glm::vec3> mNormals;
    std::vector<glm::vec3> mTangents;
    std::vector<glm::vec3> mBiNormals;
    std::vector<std::vector<glm::vec3>> mTextureCoordinates;
    std::vector<std::vector<glm::vec4>> mVertexColors;
    uint32_t mFaceCount = 0;
    std::vector<unsigned int> mIndices;
};

} // namespace lorvane
