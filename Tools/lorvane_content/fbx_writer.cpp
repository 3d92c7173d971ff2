/*
 * Turns an FbxScene description into ASCII FBX text. BuildScene copies positions, normals, UVs,
 * the first colour channel, faces and material names into an Assimp scene, and Assimp exports it.
 * FbxText then edits the exported text in a fixed order: it pins the time stamp, closes an empty
 * connection list, adds tangent, binormal and extra colour layers to each geometry, drops the
 * placeholder material and appends texture objects and their connections. All edits locate their
 * place with Find, so any unexpected output shape throws rather than producing a partial file.
 * CubeMesh builds the six-sided quad mesh that callers pass in as a description.
 */
#include "fbx_writer.h"

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace lorvane::content {

namespace fs = boost::filesystem;

namespace {

// Name of the material the exporter needs when a scene declares none; it is removed again.
const char* const kPlaceholderMaterial = "LorvanePlaceholderMaterial";

// The material property each texture type is connected to, as Assimp's FBX reader maps it.
const std::map<unsigned int, std::string> kTextureProperties = {
    {aiTextureType_DIFFUSE, "DiffuseColor"},
    {aiTextureType_SPECULAR, "SpecularColor"},
    {aiTextureType_AMBIENT, "AmbientColor"},
    {aiTextureType_EMISSIVE, "EmissiveColor"},
    {aiTextureType_HEIGHT, "Bump"},
    {aiTextureType_NORMALS, "NormalMap"},
    {aiTextureType_SHININESS, "ShininessExponent"},
    {aiTextureType_DISPLACEMENT, "DisplacementColor"},
};

// Returns a raw aiScene that the caller owns (FbxText holds it in a unique_ptr). Each mesh gets
// its own child node of the root, which points to it by index.
aiScene* BuildScene(const FbxScene& description) {
    auto* scene = new aiScene;
    scene->mRootNode = new aiNode("RootNode");

    const size_t meshCount = description.meshes.size();
    scene->mNumMeshes = static_cast<unsigned int>(meshCount);
    scene->mMeshes = new aiMesh*[meshCount];
    scene->mRootNode->mNumChildren = static_cast<unsigned int>(meshCount);
    scene->mRootNode->mChildren = new aiNode*[meshCount];
    for (size_t m = 0; m < meshCount; ++m) {
        const FbxMesh& source = description.meshes[m];
        auto* mesh = new aiMesh;
        scene->mMeshes[m] = mesh;
        mesh->mName = source.name;
        mesh->mMaterialIndex = source.materialIndex;

        const size_t vertexCount = source.positions.size();
        mesh->mNumVertices = static_cast<unsigned int>(vertexCount);
        mesh->mVertices = new aiVector3D[vertexCount];
        for (size_t i = 0; i < vertexCount; ++i) {
            const glm::vec3& p = source.positions[i];
            mesh->mVertices[i] = aiVector3D(p.x, p.y, p.z);
        }
        // Normals, each UV channel and colour channel 0 are read for vertexCount entries, so
        // whenever any of them is present it must have one value per position.
        if (!source.normals.empty()) {
            mesh->mNormals = new aiVector3D[vertexCount];
            for (size_t i = 0; i < vertexCount; ++i) {
                const glm::vec3& n = source.normals[i];
                mesh->mNormals[i] = aiVector3D(n.x, n.y, n.z);
            }
        }
        for (size_t c = 0; c < source.uvChannels.size(); ++c) {
            // Two components make the exporter write plain (u, v) pairs; the third coordinate
            // stays 0.
            mesh->mNumUVComponents[c] = 2;
            mesh->mTextureCoords[c] = new aiVector3D[vertexCount];
            for (size_t i = 0; i < vertexCount; ++i) {
                const glm::vec2& uv = source.uvChannels[c][i];
                mesh->mTextureCoords[c][i] = aiVector3D(uv.x, uv.y, 0.0f);
            }
        }
        // The exporter writes only the first colour channel; the others are added afterwards.
        if (!source.colorChannels.empty()) {
            // Only channel 0 goes through Assimp; AddGeometryLayers writes channels 1 and up
            // straight into the text.
            mesh->mColors[0] = new aiColor4D[vertexCount];
            for (size_t i = 0; i < vertexCount; ++i) {
                const glm::vec4& c = source.colorChannels[0][i];
                mesh->mColors[0][i] = aiColor4D(c.r, c.g, c.b, c.a);
            }
        }
        mesh->mNumFaces = static_cast<unsigned int>(source.faces.size());
        mesh->mFaces = new aiFace[source.faces.size()];
        for (size_t f = 0; f < source.faces.size(); ++f) {
            const std::vector<unsigned int>& indices = source.faces[f];
            aiFace& face = mesh->mFaces[f];
            face.mNumIndices = static_cast<unsigned int>(indices.size());
            face.mIndices = new unsigned int[indices.size()];
            std::copy(indices.begin(), indices.end(), face.mIndices);
            // The flags of all faces are OR-ed together, so a mesh of four-index quads, such as
            // CubeMesh's, is marked only as POLYGON.
            mesh->mPrimitiveTypes |= indices.size() == 1   ? aiPrimitiveType_POINT
                                     : indices.size() == 2 ? aiPrimitiveType_LINE
                                     : indices.size() == 3 ? aiPrimitiveType_TRIANGLE
                                                           : aiPrimitiveType_POLYGON;
        }

        auto* node = new aiNode(source.name);
        node->mParent = scene->mRootNode;
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned int[1]{static_cast<unsigned int>(m)};
        scene->mRootNode->mChildren[m] = node;
    }

    // The exporter crashes on meshes without a material, so such scenes get a placeholder.
    std::vector<std::string> names;
    for (const FbxMaterial& material : description.materials) {
        names.push_back(material.name);
    }
    // A scene with no meshes gets no materials at all, not even the placeholder.
    if (names.empty() && meshCount > 0) {
        names.push_back(kPlaceholderMaterial);
    }
    scene->mNumMaterials = static_cast<unsigned int>(names.size());
    scene->mMaterials = new aiMaterial*[names.size()];
    for (size_t i = 0; i < names.size(); ++i) {
        scene->mMaterials[i] = new aiMaterial;
        const aiString name(names[i]);
        scene->mMaterials[i]->AddProperty(&name, AI_MATKEY_NAME);
    }
    return scene;
}

// Nine significant digits are enough to read a float back unchanged, e.g. 0.1f prints as
// 0.100000001.
std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

// One value list per face corner, in face order, as the exporter writes its normals.
template <typename T>
std::string PerCornerValues(const FbxMesh& mesh, const std::vector<T>& values, int components,
                            size_t& count) {
    // Walking the faces corner by corner gives the ByPolygonVertex order, so a shared vertex
    // repeats once per face that uses it. count is the number of scalars: a CubeMesh tangent layer
    // has 6 faces × 4 corners × 3 = 72.
    std::string text;
    count = 0;
    for (const std::vector<unsigned int>& face : mesh.faces) {
        for (unsigned int index : face) {
            for (int c = 0; c < components; ++c) {
                text += (count == 0 ? "" : ",") + Number(values[index][c]);
                ++count;
            }
        }
    }
    return text;
}

template <typename T>
std::string LayerElement(const std::string& type, int typedIndex, const std::string& dataName,
                         const FbxMesh& mesh, const std::vector<T>& values) {
    size_t count = 0;
    // T::length() is glm's component count: 3 for vec3 tangents, 4 for vec4 colours.
    const std::string data = PerCornerValues(mesh, values, T::length(), count);
    // The "*N" before the array is the FBX element count and must equal the number of values in
    // "a:".
    return "\t\t" + type + ": " + std::to_string(typedIndex) +
           " {\n"
           "\t\t\tVersion: 101\n"
           "\t\t\tName: \"\"\n"
           "\t\t\tMappingInformationType: \"ByPolygonVertex\"\n"
           "\t\t\tReferenceInformationType: \"Direct\"\n"
           "\t\t\t" +
           dataName + ": *" + std::to_string(count) + " {\n\t\t\t\ta: " + data +
           "\n\t\t\t}\n\t\t}\n";
}

// An entry inside the Layer 0 block that attaches one layer element by its type and typed index.
std::string LayerReference(const std::string& type, int typedIndex) {
    return "\t\t\tLayerElement:  {\n\t\t\t\tType: \"" + type +
           "\"\n\t\t\t\tTypedIndex: " + std::to_string(typedIndex) + "\n\t\t\t}\n";
}

// Throws instead of returning npos, so every text edit either finds its anchor or aborts the whole
// write.
size_t Find(const std::string& text, const std::string& what, size_t from) {
    const size_t at = text.find(what, from);
    if (at == std::string::npos) {
        throw std::runtime_error("FBX writer: exporter output lacks \"" + what + "\"");
    }
    return at;
}

// Adds tangent, bitangent and extra colour layers to the geometry of every mesh; the exporter
// writes one geometry per mesh, in mesh order.
void AddGeometryLayers(std::string& text, const FbxScene& scene) {
    // The search position only moves forward, so mesh n is matched to the n-th geometry in the
    // text.
    size_t at = 0;
    for (const FbxMesh& mesh : scene.meshes) {
        at = Find(text, "\tGeometry: ", at);
        std::string elements;
        std::string references;
        // Tangents and binormals are added only as a pair; a mesh with just one of them gets
        // neither.
        if (!mesh.tangents.empty() && !mesh.bitangents.empty()) {
            elements += LayerElement("LayerElementTangent", 0, "Tangents", mesh, mesh.tangents);
            elements += LayerElement("LayerElementBinormal", 0, "Binormals", mesh, mesh.bitangents);
            references += LayerReference("LayerElementTangent", 0);
            references += LayerReference("LayerElementBinormal", 0);
        }
        // Channel 0 already came out of the exporter, so only channels 1 and up get their own
        // typed index.
        for (size_t c = 1; c < mesh.colorChannels.size(); ++c) {
            elements += LayerElement("LayerElementColor", static_cast<int>(c), "Colors", mesh,
                                     mesh.colorChannels[c]);
            references += LayerReference("LayerElementColor", static_cast<int>(c));
        }
        const size_t layer = Find(text, "\t\tLayer: 0 {\n", at);
        const std::string layerVersion = "\t\t\tVersion: 100\n";
        const size_t refsAt = Find(text, layerVersion, layer) + layerVersion.size();
        // The references go in first because they lie after layer; inserting the elements first
        // would shift refsAt off its anchor.
        text.insert(refsAt, references);
        text.insert(layer, elements);
        // Moves past both insertions so the next mesh's search starts after this geometry's layer
        // block.
        at = layer + elements.size() + references.size();
    }
}

// Object ids of the exported materials, in material order.
std::vector<std::string> MaterialIds(const std::string& text, size_t count) {
    std::vector<std::string> ids;
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        // 11 is the length of "\tMaterial: "; the id is the text that follows, up to the next
        // comma.
        at = Find(text, "\tMaterial: ", at) + 11;
        ids.push_back(text.substr(at, Find(text, ",", at) - at));
    }
    return ids;
}

void RemoveMaterial(std::string& text, const std::string& id) {
    // A material object runs to the first "\n\t}\n" after its header; the +4 removes that closing
    // brace too.
    const size_t begin = Find(text, "\tMaterial: " + id + ",", 0);
    const size_t end = Find(text, "\n\t}\n", begin) + 4;
    text.erase(begin, end - begin);
    // Deletes every object-to-object connection whose child is this material, i.e. its links to
    // mesh nodes. Each search restarts from the beginning because erasing shifts the text.
    const std::string connection = "\tC: \"OO\", " + id + ",";
    for (size_t at = text.find(connection); at != std::string::npos; at = text.find(connection)) {
        text.erase(at, Find(text, "\n", at) + 1 - at);
    }
}

void AddTextures(std::string& text, const FbxScene& scene,
                 const std::vector<std::string>& materialIds) {
    std::string objects;
    std::string connections;
    // New ids count up from 3000000, one for each texture and one for each layered texture.
    long long nextId = 3000000;
    for (size_t m = 0; m < scene.materials.size(); ++m) {
        for (const auto& [type, paths] : scene.materials[m].textures) {
            const auto property = kTextureProperties.find(type);
            if (property == kTextureProperties.end()) {
                throw std::runtime_error("FBX writer: texture type " + std::to_string(type) +
                                         " has no FBX material property");
            }
            // The property check comes first, so an unknown texture type throws even when its path
            // list is empty.
            if (paths.empty()) {
                continue;
            }
            std::vector<long long> textureIds;
            for (const std::string& path : paths) {
                const long long id = nextId++;
                textureIds.push_back(id);
                objects += "\tTexture: " + std::to_string(id) +
                           ", \"Texture::\", \"\" {\n"
                           "\t\tType: \"TextureVideoClip\"\n"
                           "\t\tVersion: 202\n"
                           "\t\tFileName: \"" +
                           path + "\"\n\t\tRelativeFilename: \"" + path + "\"\n\t}\n";
            }
            // With a single path, the texture itself is what gets connected to the material.
            std::string target = std::to_string(textureIds.front());
            if (paths.size() > 1) {
                // Several textures on one property form a layered texture, whose layers keep
                // the order of their connections.
                target = std::to_string(nextId++);
                objects += "\tLayeredTexture: " + target +
                           ", \"LayeredTexture::\", \"\" {\n"
                           "\t\tLayeredTexture: 100\n"
                           "\t}\n";
                for (long long id : textureIds) {
                    connections += "\tC: \"OO\", " + std::to_string(id) + ", " + target + "\n";
                }
            }
            // The "OP" form links an object to a named property. For PyramidModel's {1,
            // {"PyramidSkin.png"}}, type 1 is aiTextureType_DIFFUSE, so texture 3000000 is
            // connected to "DiffuseColor" of that material's id.
            connections += "\tC: \"OP\", " + target + ", " + materialIds[m] + ", \"" +
                           property->second + "\"\n";
        }
    }
    // New objects go just before the brace that closes the Objects section. The connections go
    // right after the 16 characters of "Connections:  {\n".
    const size_t objectsEnd = Find(text, "}\n\n; Object connections", 0);
    text.insert(objectsEnd, objects);
    const size_t connectionsAt = Find(text, "Connections:  {\n", 0) + 16;
    text.insert(connectionsAt, connections);
}

// The exporter stamps the file with the current time; a fixed one keeps the output the same on
// every run, so generated content is reproducible.
void FixTimeStamp(std::string& text) {
    // Only the body of the CreationTimeStamp block is replaced; its header and closing "\t}\n"
    // stay.
    const std::string start = "\tCreationTimeStamp:  {\n";
    const size_t begin = Find(text, start, 0) + start.size();
    const size_t end = Find(text, "\t}\n", begin);
    text.replace(begin, end - begin,
                 "\t\tVersion: 1000\n\t\tYear: 2000\n\t\tMonth: 1\n\t\tDay: 1\n"
                 "\t\tHour: 0\n\t\tMinute: 0\n\t\tSecond: 0\n\t\tMillisecond: 0\n");
}

} // namespace

std::string FbxText(const FbxScene& scene) {
    std::unique_ptr<aiScene> assimpScene(BuildScene(scene));
    Assimp::Exporter exporter;
    // The blob belongs to the exporter and stays valid only while exporter exists, which is why it
    // is copied into text at once.
    const aiExportDataBlob* blob = exporter.ExportToBlob(assimpScene.get(), "fbxa");
    if (blob == nullptr) {
        throw std::runtime_error(std::string("FBX writer: export failed: ") +
                                 exporter.GetErrorString());
    }
    std::string text(static_cast<const char*>(blob->data), blob->size);

    FixTimeStamp(text);
    // An empty connection list is left unterminated.
    const size_t connections = Find(text, "Connections:  {", 0);
    if (text.find('}', connections) == std::string::npos) {
        text += "}\n";
    }
    AddGeometryLayers(text, scene);
    // The count comes from the Assimp scene, so it includes the placeholder when one was added.
    const std::vector<std::string> ids = MaterialIds(text, assimpScene->mNumMaterials);
    // With no materials described, the only exported material is the placeholder, and it is
    // removed here.
    if (scene.materials.empty() && !ids.empty()) {
        RemoveMaterial(text, ids.front());
    }
    // materialIds[m] lines up with scene.materials[m] because the exporter writes materials in
    // scene order. When the placeholder was used there are no materials, so nothing is looked up.
    AddTextures(text, scene, ids);
    return text;
}

std::vector<unsigned char> FbxBytes(const FbxScene& scene) {
    const std::string text = FbxText(scene);
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Creates missing parent folders, checks the stream only after the whole text is written, and
// returns the path so callers can collect it.
fs::path WriteFbx(const FbxScene& scene, const fs::path& file) {
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path());
    }
    std::ofstream out(file.string(), std::ios::binary);
    out << FbxText(scene);
    if (!out) {
        throw std::runtime_error("FBX writer: cannot write " + file.string());
    }
    return file;
}

// sides is indexed by position in faces, so faces may hold at most six entries, taken as +X, -X,
// +Y, -Y, +Z, -Z. Each side gets its own four vertices and one quad.
FbxMesh CubeMesh(const std::string& name, const CubeFaces& faces) {
    struct Side {
        glm::vec3 normal;
        glm::vec3 tangent;
        glm::vec3 bitangent;
    };
    // tangent x bitangent = normal, so each quad winds counter-clockwise seen from outside.
    const Side sides[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    const glm::vec2 corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

    FbxMesh mesh;
    mesh.name = name;
    mesh.uvChannels.resize(1);
    mesh.colorChannels.resize(1);
    for (size_t s = 0; s < faces.size(); ++s) {
        const Side& side = sides[s];
        const CubeFace& face = faces[s];
        const auto first = static_cast<unsigned int>(mesh.positions.size());
        for (const glm::vec2& corner : corners) {
            // A unit cube centred on the origin. For +X, corner (0, 0) gives (0.5, 0, 0) - 0.5·(0,
            // 1, 0) - 0.5·(0, 0, 1) = (0.5, -0.5, -0.5).
            mesh.positions.push_back(0.5f * side.normal + (corner.x - 0.5f) * side.tangent +
                                     (corner.y - 0.5f) * side.bitangent);
            mesh.normals.push_back(side.normal);
            mesh.tangents.push_back(side.tangent);
            mesh.bitangents.push_back(side.bitangent);
            // UVs span the side's rectangle: corner (0, 0) gets uvMin and corner (1, 1) gets
            // uvMax, so tangent is the direction of growing u and bitangent of growing v.
            mesh.uvChannels[0].push_back(face.uvMin + corner * (face.uvMax - face.uvMin));
            mesh.colorChannels[0].push_back(face.color);
        }
        mesh.faces.push_back({first, first + 1, first + 2, first + 3});
    }
    return mesh;
}

} // namespace lorvane::content
