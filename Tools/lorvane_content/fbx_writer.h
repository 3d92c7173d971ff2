#pragma once

#include <boost/filesystem/path.hpp>
#include <glm/glm.hpp>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace lorvane::content {

// A mesh to be written into a model file. Empty streams are left out of the file; the others
// hold one entry per position.
struct FbxMesh {
    std::string name;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    // Written only together: a file carries both or neither.
    std::vector<glm::vec3> tangents;
    std::vector<glm::vec3> bitangents;
    std::vector<std::vector<glm::vec2>> uvChannels;
    std::vector<std::vector<glm::vec4>> colorChannels;
    // Faces of any size; polygons are triangulated on import.
    std::vector<std::vector<unsigned int>> faces;
    unsigned int materialIndex = 0;
};

struct FbxMaterial {
    std::string name;
    // Texture paths per Assimp texture type (aiTextureType), in declaration order. Supported:
    // diffuse, specular, ambient, emissive, height, normals, shininess, displacement.
    std::map<unsigned int, std::vector<std::string>> textures;
};

// Every mesh hangs off its own node under the root. With no materials the file declares none.
struct FbxScene {
    std::vector<FbxMesh> meshes;
    std::vector<FbxMaterial> materials;
};

// The scene as an ASCII FBX file that Assimp reads back, written by Assimp's exporter and
// completed with what that exporter leaves out: tangents and bitangents, colour channels past
// the first, textures (several per type become a layered texture), files without materials,
// and the closing brace of an empty connection list. Throws std::runtime_error when the
// exporter fails.
std::string FbxText(const FbxScene& scene);
std::vector<unsigned char> FbxBytes(const FbxScene& scene);
// Creates the parent folders; returns the file's path. Throws std::runtime_error when the file
// cannot be written.
boost::filesystem::path WriteFbx(const FbxScene& scene, const boost::filesystem::path& file);

// How one side of a cube looks: a colour for its four vertices and the rectangle of texture
// space it covers, in file convention (v grows upwards; importers that flip UVs turn uvMax.y
// into the image's upper edge).
struct CubeFace {
    glm::vec4 color{1.0f};
    glm::vec2 uvMin{0.0f};
    glm::vec2 uvMax{1.0f};
};

// The sides in CubeMesh order: +X, -X, +Y, -Y, +Z, -Z.
using CubeFaces = std::array<CubeFace, 6>;

// A cube of edge 1 centred on the origin: six quads with their own four vertices each, outward
// normals, tangents along +u and bitangents along +v. Seen from outside, the sides of +X, -X,
// +Y and -Y stand upright (+Z at the top of their texture rectangle); +Z has +Y at the top and
// -Z has -Y at the top.
FbxMesh CubeMesh(const std::string& name, const CubeFaces& faces);

} // namespace lorvane::content
