#include "model.h"

#include "mesh.h"
#include "model_material.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <stdexcept>

namespace lorvane {

namespace {

// Normals and tangents are not generated: they exist only when the file carries them.
unsigned int PostProcessFlags(bool flipUVs) {
    unsigned int flags =
        aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_SortByPType;
    if (flipUVs) {
        flags |= aiProcess_FlipUVs;
    }
    return flags;
}

} // namespace

Model::Model(const std::string& filename, bool flipUVs) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(filename, PostProcessFlags(flipUVs));
    if (scene == nullptr) {
        throw std::runtime_error(importer.GetErrorString());
    }
    CopyScene(*scene);
}

Model::Model(const std::vector<unsigned char>& fileBytes, bool flipUVs) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFileFromMemory(fileBytes.data(), fileBytes.size(),
                                                       PostProcessFlags(flipUVs), "fbx");
    if (scene == nullptr) {
        throw std::runtime_error(importer.GetErrorString());
    }
    CopyScene(*scene);
}

void Model::CopyScene(const aiScene& scene) {
    mMaterials.reserve(scene.mNumMaterials);
    for (unsigned int i = 0; i < scene.mNumMaterials; ++i) {
        mMaterials.push_back(
            std::shared_ptr<ModelMaterial>(new ModelMaterial(*this, *scene.mMaterials[i])));
    }
    mMeshes.reserve(scene.mNumMeshes);
    for (unsigned int i = 0; i < scene.mNumMeshes; ++i) {
        mMeshes.push_back(std::shared_ptr<Mesh>(new Mesh(*this, *scene.mMeshes[i])));
    }
}

bool Model::HasMeshes() const {
    return !mMeshes.empty();
}

bool Model::HasMaterials() const {
    return !mMaterials.empty();
}

const std::vector<std::shared_ptr<Mesh>>& Model::Meshes() const {
    return mMeshes;
}

const std::vector<std::shared_ptr<ModelMaterial>>& Model::Materials() const {
    return mMaterials;
}

} // namespace lorvane
