#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct aiScene;

namespace lorvane {

class Mesh;
class ModelMaterial;

// Reads a file a model names beside itself (a glTF file's buffers, an OBJ file's material
// library) into `bytes`; false when there is no such file. Names are paths relative to the
// model's folder with forward slashes ("crate.bin", "textures/crate.png"), never leaving it.
using ModelNeighbourReader =
    std::function<bool(const std::string& name, std::vector<unsigned char>& bytes)>;

// A model file imported through Assimp (faces triangulated, identical vertices joined), held
// as plain copies of its meshes and materials. Import failures throw std::runtime_error with
// the importer's own message. FBX files whose structure would crash the importer or exhaust
// memory (a model that is its own ancestor, hierarchies, nesting or object chains deeper than
// the importer's stack allows, models copied under many parents, claims past the file's end) are
// refused first with std::runtime_error naming the problem.
//
// glTF 2.0 (".gltf", ".glb") and OBJ (".obj") files read the files they name only from beside
// themselves or from folders below. A name that leaves that folder (a "../" component, an
// absolute path, a URI of a scheme other than "data:") is refused with std::runtime_error
// before anything is imported, and so are glTF and OBJ shapes the importer cannot survive (see
// the README's bad-input table).
class Model {
public:
    // The format follows the extension, in any case. glTF and OBJ files read their neighbours
    // from their own folder; other formats are left to the importer as they are.
    explicit Model(const std::string& filename, bool flipUVs);
    // The bytes are read as FBX.
    explicit Model(const std::vector<unsigned char>& fileBytes, bool flipUVs);
    // The bytes are read in the format of `fileName`'s extension (".fbx", ".glb", ".gltf" or
    // ".obj", exact); their neighbours come from `neighbours` only (none when it is empty).
    // Other extensions throw std::runtime_error.
    Model(const std::string& fileName, const std::vector<unsigned char>& fileBytes, bool flipUVs,
          const ModelNeighbourReader& neighbours);

    bool HasMeshes() const;
    bool HasMaterials() const;
    const std::vector<std::shared_ptr<Mesh>>& Meshes() const;
    const std::vector<std::shared_ptr<ModelMaterial>>& Materials() const;

private:
    void ImportBeside(const std::string& fileName, const std::vector<unsigned char>& fileBytes,
                      bool flipUVs, const ModelNeighbourReader& neighbours);
    void CopyScene(const aiScene& scene);
    // Checks and imports FBX bytes; `source` names them in the check's errors (may be empty).
    void ImportFbxBytes(const std::vector<unsigned char>& fileBytes, const std::string& source,
                        bool flipUVs);

    std::vector<std::shared_ptr<Mesh>> mMeshes;
    std::vector<std::shared_ptr<ModelMaterial>> mMaterials;
};

} // namespace lorvane
