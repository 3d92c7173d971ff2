/*
 * Converts a scene of meshes and materials into glTF 2.0 JSON, binary GLB or OBJ with an MTL
 * library. BuildDocument walks the meshes, packing each vertex stream and its triangle indices
 * through a BufferBuilder into one shared byte buffer while adding the matching JSON entries.
 * GltfText and GlbBytes then package that buffer either as a separate or base64 file or as the GLB
 * binary chunk. ObjText and MtlText write text directly, numbering vertices across the whole file.
 * The Write functions create the parent folders and write each file through WriteBytes.
 */
#include "gltf_writer.h"

#include <assimp/material.h>
#include <boost/filesystem/operations.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace lorvane::content {

namespace fs = boost::filesystem;

namespace {

using json = nlohmann::json;

// These are the glTF codes for the named values: accessor component types, buffer-view targets for
// vertex and index data, and the primitive mode for triangle lists.
constexpr int kFloat = 5126;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kTriangles = 4;

// One buffer grown view by view, each view 4-byte aligned as the format asks.
class BufferBuilder {
public:
    // Holds a reference to the document and appends to its "bufferViews" and "accessors" arrays,
    // so the document must outlive the builder.
    explicit BufferBuilder(json& document) : mDocument(document) {}

    // Zero-pads the buffer before the new view. For example, after 6 bytes the next view starts at
    // offset 8. Returns the new view's index.
    size_t AddView(const void* data, size_t size, int target) {
        while (mBytes.size() % 4 != 0) {
            mBytes.push_back(0);
        }
        json view = {{"buffer", 0}, {"byteOffset", mBytes.size()}, {"byteLength", size}};
        // Passing 0 leaves out "target", which is how image views are added.
        if (target != 0) {
            view["target"] = target;
        }
        const auto* bytes = static_cast<const unsigned char*>(data);
        mBytes.insert(mBytes.end(), bytes, bytes + size);
        mDocument["bufferViews"].push_back(view);
        return mDocument["bufferViews"].size() - 1;
    }

    // `values` holds `components` numbers per element ("VEC3": 3).
    template <typename T>
    size_t AddAccessor(const std::vector<T>& values, const char* type, size_t components,
                       int componentType, int target) {
        // The count is elements, not numbers: 24 vertices give 72 floats, and 72 / 3 gives a count
        // of 24.
        const size_t view = AddView(values.data(), values.size() * sizeof(T), target);
        json accessor = {{"bufferView", view},
                         {"componentType", componentType},
                         {"count", values.size() / components},
                         {"type", type}};
        mDocument["accessors"].push_back(accessor);
        return mDocument["accessors"].size() - 1;
    }

    // Returned by reference so callers can move the bytes out; the builder is spent after that.
    std::vector<unsigned char>& Bytes() {
        return mBytes;
    }

private:
    json& mDocument;
    std::vector<unsigned char> mBytes;
};

// Splits each face into a fan around its first index: {0,1,2,3} becomes (0,1,2) and (0,2,3). Faces
// with fewer than three indices add nothing.
std::vector<unsigned int> TriangleFans(const FbxMesh& mesh) {
    std::vector<unsigned int> indices;
    for (const std::vector<unsigned int>& face : mesh.faces) {
        for (size_t i = 2; i < face.size(); ++i) {
            indices.insert(indices.end(), {face[0], face[i - 1], face[i]});
        }
    }
    return indices;
}

// Returns an empty string when there is no diffuse entry or its list is empty; callers treat empty
// as "no texture".
std::string FirstDiffuseTexture(const FbxMaterial& material) {
    const auto found = material.textures.find(aiTextureType_DIFFUSE);
    return found != material.textures.end() && !found->second.empty() ? found->second.front()
                                                                      : std::string();
}

// Fills `document` with the scene; the buffer views go to `buffer`.
void BuildDocument(const FbxScene& scene, json& document, BufferBuilder& buffer,
                   const EmbeddedImages& images) {
    // Mesh m gets mesh m and node m, and the scene lists node m, so the three arrays stay in step.
    document["asset"] = {{"version", "2.0"}, {"generator", "lorvane-content"}};
    document["scene"] = 0;
    document["scenes"] = json::array({json::object({{"nodes", json::array()}})});
    for (size_t m = 0; m < scene.meshes.size(); ++m) {
        const FbxMesh& mesh = scene.meshes[m];
        json attributes = json::object();

        // The bounding box starts from the first position; a mesh with no positions keeps (0,0,0)
        // for both corners.
        std::vector<float> positions;
        glm::vec3 low(0.0f);
        glm::vec3 high(0.0f);
        for (size_t i = 0; i < mesh.positions.size(); ++i) {
            const glm::vec3& p = mesh.positions[i];
            positions.insert(positions.end(), {p.x, p.y, p.z});
            low = i == 0 ? p : glm::min(low, p);
            high = i == 0 ? p : glm::max(high, p);
        }
        const size_t position = buffer.AddAccessor(positions, "VEC3", 3, kFloat, kArrayBuffer);
        // glTF requires min and max on POSITION accessors.
        document["accessors"][position]["min"] = {low.x, low.y, low.z};
        document["accessors"][position]["max"] = {high.x, high.y, high.z};
        attributes["POSITION"] = position;
        if (!mesh.normals.empty()) {
            std::vector<float> normals;
            for (const glm::vec3& n : mesh.normals) {
                normals.insert(normals.end(), {n.x, n.y, n.z});
            }
            attributes["NORMAL"] = buffer.AddAccessor(normals, "VEC3", 3, kFloat, kArrayBuffer);
        }
        // A tangent needs a normal because its w is computed from the normal at the same index.
        if (!mesh.tangents.empty() && !mesh.normals.empty()) {
            // glTF keeps the bitangent's side in w: bitangent = cross(normal, tangent) * w.
            std::vector<float> tangents;
            for (size_t i = 0; i < mesh.tangents.size(); ++i) {
                const glm::vec3& t = mesh.tangents[i];
                // With normal (0,0,1) and tangent (1,0,0) the cross product is (0,1,0); a
                // bitangent of (0,1,0) gives w = 1, and (0,-1,0) gives -1.
                const float side =
                    glm::dot(glm::cross(mesh.normals[i], t), mesh.bitangents[i]) < 0.0f ? -1.0f
                                                                                       : 1.0f;
                tangents.insert(tangents.end(), {t.x, t.y, t.z, side});
            }
            attributes["TANGENT"] = buffer.AddAccessor(tangents, "VEC4", 4, kFloat, kArrayBuffer);
        }
        for (size_t c = 0; c < mesh.uvChannels.size(); ++c) {
            // glTF counts v from the image's top row.
            std::vector<float> uvs;
            for (const glm::vec2& uv : mesh.uvChannels[c]) {
                // A file-convention v of 0.25 is stored as 0.75.
                uvs.insert(uvs.end(), {uv.x, 1.0f - uv.y});
            }
            attributes["TEXCOORD_" + std::to_string(c)] =
                buffer.AddAccessor(uvs, "VEC2", 2, kFloat, kArrayBuffer);
        }
        for (size_t c = 0; c < mesh.colorChannels.size(); ++c) {
            std::vector<float> colors;
            for (const glm::vec4& color : mesh.colorChannels[c]) {
                colors.insert(colors.end(), {color.r, color.g, color.b, color.a});
            }
            attributes["COLOR_" + std::to_string(c)] =
                buffer.AddAccessor(colors, "VEC4", 4, kFloat, kArrayBuffer);
        }
        json primitive = {{"attributes", attributes}, {"mode", kTriangles}};
        const std::vector<unsigned int> indices = TriangleFans(mesh);
        primitive["indices"] =
            buffer.AddAccessor(indices, "SCALAR", 1, kUnsignedInt, kElementArrayBuffer);
        // An out-of-range index leaves the primitive without a material, so viewers use their
        // default one.
        if (mesh.materialIndex < scene.materials.size()) {
            primitive["material"] = mesh.materialIndex;
        }
        document["meshes"].push_back({{"name", mesh.name}, {"primitives", {primitive}}});
        document["nodes"].push_back({{"name", mesh.name}, {"mesh", m}});
        document["scenes"][0]["nodes"].push_back(m);
    }
    for (const FbxMaterial& material : scene.materials) {
        // Non-metallic and fully rough, so only the base colour and its texture show.
        json pbr = {{"metallicFactor", 0.0}, {"roughnessFactor", 1.0}};
        const std::string texture = FirstDiffuseTexture(material);
        if (!texture.empty()) {
            json image = json::object();
            // Looked up by the exact path string; embedded bytes are always labelled PNG.
            const auto embedded = images.find(texture);
            if (embedded != images.end()) {
                image["bufferView"] =
                    buffer.AddView(embedded->second.data(), embedded->second.size(), 0);
                image["mimeType"] = "image/png";
            } else {
                image["uri"] = texture;
            }
            document["images"].push_back(image);
            // Every textured material adds its own image and texture, even when two materials name
            // the same path.
            document["textures"].push_back({{"source", document["images"].size() - 1}});
            pbr["baseColorTexture"] = {{"index", document["textures"].size() - 1}};
        }
        document["materials"].push_back({{"name", material.name}, {"pbrMetallicRoughness", pbr}});
    }
}

// Creates the parent folders first; plain file names have no parent and skip that step.
void WriteBytes(const fs::path& file, const void* data, size_t size) {
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path());
    }
    std::ofstream out(file.string(), std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    // A failed open leaves the stream failed too, so this one check covers both opening and
    // writing.
    if (!out) {
        throw std::runtime_error("model writer: cannot write " + file.string());
    }
}

// The lowest byte comes first: 0x01020304 is written as 04 03 02 01.
void AppendLittleEndian32(std::vector<unsigned char>& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
}

// Encodes three bytes per four digits and pads the last group with '='. For example, 5 bytes give
// one full group plus a group from 2 bytes ending in one '=', 8 characters in all.
std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t left = bytes.size() - i;
        const unsigned int chunk = static_cast<unsigned int>(bytes[i]) << 16 |
                                   (left > 1 ? static_cast<unsigned int>(bytes[i + 1]) << 8 : 0) |
                                   (left > 2 ? bytes[i + 2] : 0);
        text += kDigits[chunk >> 18 & 63];
        text += kDigits[chunk >> 12 & 63];
        text += left > 1 ? kDigits[chunk >> 6 & 63] : '=';
        text += left > 2 ? kDigits[chunk & 63] : '=';
    }
    return text;
}

// Nine significant digits are enough to read a float back exactly; 0.5 prints as "0.5".
std::string Number(float value) {
    std::ostringstream text;
    text << std::setprecision(9) << value;
    return text.str();
}

} // namespace

std::string GltfText(const FbxScene& scene, const std::string& bufferName,
                     std::vector<unsigned char>& buffer) {
    json document = json::object();
    BufferBuilder builder(document);
    // No images are passed, so every texture here stays a uri naming a file.
    BuildDocument(scene, document, builder, {});
    buffer = std::move(builder.Bytes());
    const std::string uri =
        bufferName.empty() ? "data:application/octet-stream;base64," + Base64(buffer) : bufferName;
    document["buffers"] = {{{"uri", uri}, {"byteLength", buffer.size()}}};
    // Indented by one space per level and ending with a newline.
    return document.dump(1) + "\n";
}

std::vector<unsigned char> GlbBytes(const FbxScene& scene, const EmbeddedImages& images) {
    json document = json::object();
    BufferBuilder builder(document);
    BuildDocument(scene, document, builder, images);
    std::vector<unsigned char> binary = std::move(builder.Bytes());
    // Padded so the BIN chunk length is a multiple of 4.
    while (binary.size() % 4 != 0) {
        binary.push_back(0);
    }
    // A buffer without a uri refers to the GLB's own binary chunk.
    document["buffers"] = {{{"byteLength", binary.size()}}};
    std::string text = document.dump();
    // The JSON chunk is padded with spaces, the binary chunk with zeros.
    while (text.size() % 4 != 0) {
        text.push_back(' ');
    }
    std::vector<unsigned char> glb;
    AppendLittleEndian32(glb, 0x46546C67); // "glTF"
    AppendLittleEndian32(glb, 2);
    // Total length is the header plus two chunk headers plus both payloads: JSON 100 and binary 36
    // give 12+8+100+8+36 = 164.
    AppendLittleEndian32(glb, static_cast<uint32_t>(12 + 8 + text.size() + 8 + binary.size()));
    AppendLittleEndian32(glb, static_cast<uint32_t>(text.size()));
    AppendLittleEndian32(glb, 0x4E4F534A); // "JSON"
    glb.insert(glb.end(), text.begin(), text.end());
    AppendLittleEndian32(glb, static_cast<uint32_t>(binary.size()));
    AppendLittleEndian32(glb, 0x004E4942); // "BIN\0"
    glb.insert(glb.end(), binary.begin(), binary.end());
    return glb;
}

std::string ObjText(const FbxScene& scene, const std::string& materialLibrary) {
    std::string text = "# lorvane-content\n";
    if (!materialLibrary.empty()) {
        text += "mtllib " + materialLibrary + "\n";
    }
    // OBJ indices count from 1 across the whole file.
    size_t base = 1;
    // Each mesh is its own "o" object. Its v, vt and vn lines are written in position order so
    // that one index can address all three.
    for (const FbxMesh& mesh : scene.meshes) {
        text += "o " + mesh.name + "\n";
        const bool colors = !mesh.colorChannels.empty();
        for (size_t i = 0; i < mesh.positions.size(); ++i) {
            const glm::vec3& p = mesh.positions[i];
            text += "v " + Number(p.x) + " " + Number(p.y) + " " + Number(p.z);
            if (colors) {
                // Only the first colour channel is written, as RGB after the position; alpha is
                // dropped.
                const glm::vec4& c = mesh.colorChannels[0][i];
                text += " " + Number(c.r) + " " + Number(c.g) + " " + Number(c.b);
            }
            text += "\n";
        }
        const bool uvs = !mesh.uvChannels.empty();
        if (uvs) {
            // UVs are written as given, since OBJ also counts v upwards.
            for (const glm::vec2& uv : mesh.uvChannels[0]) {
                text += "vt " + Number(uv.x) + " " + Number(uv.y) + "\n";
            }
        }
        const bool normals = !mesh.normals.empty();
        for (const glm::vec3& n : mesh.normals) {
            text += "vn " + Number(n.x) + " " + Number(n.y) + " " + Number(n.z) + "\n";
        }
        if (mesh.materialIndex < scene.materials.size()) {
            text += "usemtl " + scene.materials[mesh.materialIndex].name + "\n";
        }
        for (const std::vector<unsigned int>& face : mesh.faces) {
            text += "f";
            for (unsigned int index : face) {
                // With base 25, local index 0 becomes 25 in every slot of the vertex.
                const std::string i = std::to_string(base + index);
                text += " " + i;
                if (uvs || normals) {
                    // This gives "v/v/v" with UVs and normals, "v/v" with UVs only, and "v//v"
                    // with normals only.
                    text += "/" + (uvs ? i : std::string()) + (normals ? "/" + i : std::string());
                }
            }
            text += "\n";
        }
        // A first mesh of 24 positions moves the second mesh's numbering to start at 25.
        base += mesh.positions.size();
    }
    return text;
}

// Every material is written white so the map_Kd texture shows unchanged.
std::string MtlText(const FbxScene& scene) {
    std::string text = "# lorvane-content\n";
    for (const FbxMaterial& material : scene.materials) {
        text += "newmtl " + material.name + "\nKd 1 1 1\n";
        const std::string texture = FirstDiffuseTexture(material);
        if (!texture.empty()) {
            text += "map_Kd " + texture + "\n";
        }
    }
    return text;
}

std::vector<fs::path> WriteGltf(const FbxScene& scene, const fs::path& file) {
    // "Models/Pyramid.gltf" gives "Models/Pyramid.bin"; the document names only "Pyramid.bin", so
    // the two files must stay side by side.
    const fs::path bufferFile = fs::path(file).replace_extension(".bin");
    std::vector<unsigned char> buffer;
    const std::string text = GltfText(scene, bufferFile.filename().string(), buffer);
    WriteBytes(file, text.data(), text.size());
    WriteBytes(bufferFile, buffer.data(), buffer.size());
    return {file, bufferFile};
}

fs::path WriteGlb(const FbxScene& scene, const fs::path& file, const EmbeddedImages& images) {
    const std::vector<unsigned char> bytes = GlbBytes(scene, images);
    WriteBytes(file, bytes.data(), bytes.size());
    return file;
}

std::vector<fs::path> WriteObj(const FbxScene& scene, const fs::path& file) {
    const fs::path library = fs::path(file).replace_extension(".mtl");
    const std::string text =
        ObjText(scene, scene.materials.empty() ? std::string() : library.filename().string());
    WriteBytes(file, text.data(), text.size());
    if (scene.materials.empty()) {
        return {file};
    }
    const std::string materials = MtlText(scene);
    WriteBytes(library, materials.data(), materials.size());
    return {file, library};
}

} // namespace lorvane::content
