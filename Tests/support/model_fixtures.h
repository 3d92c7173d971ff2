#pragma once

#include <boost/filesystem.hpp>
#include <glm/glm.hpp>

#include <map>
#include <string>
#include <vector>

namespace lorvane::test {

// A mesh to be written into a generated model file. Empty streams are left out of the file;
// the others hold one entry per position.
struct FixtureMesh {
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

struct FixtureMaterial {
    std::string name;
    // Texture paths per Assimp texture type (aiTextureType), in declaration order. Supported:
    // diffuse, specular, ambient, emissive, height, normals, shininess, displacement.
    std::map<unsigned int, std::vector<std::string>> textures;
};

// Every mesh hangs off its own node under the root. With no materials the file declares none.
struct FixtureScene {
    std::vector<FixtureMesh> meshes;
    std::vector<FixtureMaterial> materials;
};

// The scene as an ASCII FBX file that Assimp reads back, written by Assimp's exporter and
// completed with what that exporter leaves out: tangents and bitangents, colour channels past
// the first, textures (several per type become a layered texture), files without materials,
// and the closing brace of an empty connection list.
std::string FbxText(const FixtureScene& scene);
std::vector<unsigned char> FbxBytes(const FixtureScene& scene);
// Creates the parent folders; returns the file's path.
boost::filesystem::path WriteFbx(const FixtureScene& scene, const boost::filesystem::path& file);

// A cube of edge 1 centred on the origin: six quads with their own four vertices each, outward
// normals, tangents along +u and bitangents along +v, UVs covering each face with v growing
// upwards, and one colour per face.
FixtureMesh CubeMesh();
// CubeMesh with one material named "CubeMaterial" and no textures.
FixtureScene CubeScene();

} // namespace lorvane::test
