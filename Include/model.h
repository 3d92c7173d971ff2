#pragma once

#include <memory>
#include <string>
#include <vector>

struct aiScene;

namespace lorvane {

class Mesh;
class ModelMaterial;

// A model file imported through Assimp (faces triangulated, identical vertices joined), held
// as plain copies of its meshes and materials. Import failures throw std::runtime_error with
// the importer's own message. FBX files whose structure would crash the importer or exhaust
// memory (a model that is its own ancestor, hierarchies, nesting or object chains deeper than
// the importer's stack allows, models copied under many parents, claims past the file's end) are
// refused first with std::runtime_error naming the problem.
class Model {
public:
    explicit Model(const std::string& filename, bool flipUVs);
    // The bytes are read as FBX.
    explicit Model(const std::vector<unsigned char>& fileBytes, bool flipUVs);

    bool HasMeshes() const;
    bool HasMaterials() const;
    const std::vector<std::shared_ptr<Mesh>>& Meshes() const;
    const std::vector<std::shared_ptr<ModelMaterial>>& Materials() const;

private:
    void CopyScene(const aiScene& scene);

    std::vector<std::shared_ptr<Mesh>> mMeshes;
    std::vector<std::shared_ptr<ModelMaterial>> mMaterials;
};

} // namespace lorvane
