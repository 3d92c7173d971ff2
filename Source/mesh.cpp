/*
 * Copies one Assimp mesh into vectors that Mesh owns, so the data stays usable after the
 * importer's scene is freed. The constructor converts each per-vertex stream to glm types.
 * Optional streams (normals, tangents and bitangents) stay empty when the source lacks them. Each
 * UV and colour channel gets its own vector, and face indices go into one flat list. The material
 * pointer is not set here; GetMaterial returns what the owning Model assigned. The raw
 * back-pointer to the Model means the model must outlive the mesh.
 */
#include "mesh.h"

#include "model.h"
#include "model_material.h"

#include <assimp/mesh.h>

namespace lorvane {

namespace {

glm::vec3 ToVec3(const aiVector3D& v) {
    return glm::vec3(v.x, v.y, v.z);
}

// Reserves once and copies exactly count elements; with count 0 it returns an empty vector and
// never reads source.
std::vector<glm::vec3> CopyVectors(const aiVector3D* source, unsigned int count) {
    std::vector<glm::vec3> result;
    result.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        result.push_back(ToVec3(source[i]));
    }
    return result;
}

} // namespace

Mesh::Mesh(Model& model, const aiMesh& mesh) : mModel(&model), mName(mesh.mName.C_Str()) {
    const unsigned int vertexCount = mesh.mNumVertices;
    // Every stream filled below uses this same count, so each non-empty stream has one entry per
    // position and can be indexed by vertex number.
    mVertices = CopyVectors(mesh.mVertices, vertexCount);
    if (mesh.HasNormals()) {
        mNormals = CopyVectors(mesh.mNormals, vertexCount);
    }
    if (mesh.HasTangentsAndBitangents()) {
        mTangents = CopyVectors(mesh.mTangents, vertexCount);
        mBiNormals = CopyVectors(mesh.mBitangents, vertexCount);
    }
    // Assimp counts populated channels consecutively from 0.
    const unsigned int uvChannels = mesh.GetNumUVChannels();
    mTextureCoordinates.reserve(uvChannels);
    for (unsigned int channel = 0; channel < uvChannels; ++channel) {
        // UVs are kept as three components (u, v, w); a consumer that needs 2D drops w.
        mTextureCoordinates.push_back(CopyVectors(mesh.mTextureCoords[channel], vertexCount));
    }
    const unsigned int colorChannels = mesh.GetNumColorChannels();
    mVertexColors.reserve(colorChannels);
    for (unsigned int channel = 0; channel < colorChannels; ++channel) {
        std::vector<glm::vec4> colors;
        colors.reserve(vertexCount);
        for (unsigned int i = 0; i < vertexCount; ++i) {
            // Colour channels are copied in their stored order, so the channel index matches
            // Assimp's.
            const aiColor4D& c = mesh.mColors[channel][i];
            colors.emplace_back(c.r, c.g, c.b, c.a);
        }
        mVertexColors.push_back(std::move(colors));
    }
    if (mesh.HasFaces()) {
        // This counts faces, not indices: with triangles, 12 faces give 36 entries in mIndices.
        mFaceCount = mesh.mNumFaces;
        // After triangulation and sorting by primitive type every face of a mesh has the same
        // size, so the indices are kept as they come.
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            // Faces are appended back to back without separators, so a consumer must know the face
            // size (3 after triangulation) to regroup them.
            mIndices.insert(mIndices.end(), face.mIndices, face.mIndices + face.mNumIndices);
        }
    }
}

Model& Mesh::GetModel() {
    return *mModel;
}

std::shared_ptr<ModelMaterial> Mesh::GetMaterial() const {
    return mMaterial;
}

const std::string& Mesh::Name() const {
    return mName;
}

const std::vector<glm::vec3>& Mesh::Vertices() const {
    return mVertices;
}

const std::vector<glm::vec3>& Mesh::Normals() const {
    return mNormals;
}

const std::vector<glm::vec3>& Mesh::Tangents() const {
    return mTangents;
}

const std::vector<glm::vec3>& Mesh::BiNormals() const {
    return mBiNormals;
}

const std::vector<std::vector<glm::vec3>>& Mesh::TextureCoordinates() const {
    return mTextureCoordinates;
}

const std::vector<std::vector<glm::vec4>>& Mesh::VertexColors() const {
    return mVertexColors;
}

const std::vector<unsigned int>& Mesh::Indices() const {
    return mIndices;
}

uint32_t Mesh::FaceCount() const {
    return mFaceCount;
}

} // namespace lorvane
