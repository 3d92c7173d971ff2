/*
 * Imports model files through Assimp into Model's material and mesh lists, checking the data
 * before the importer sees it. FBX input, from a path or from bytes, is scanned by the FBX
 * structure check and refused on any problem. glTF, GLB and OBJ go through ImportBeside, which
 * checks the structure and every referenced name, then lets the importer reach other files only
 * through a ModelNeighbourReader inside a custom I/O system. Each import ends in CopyScene, which
 * builds the materials, attaches their embedded texture bytes, and then builds the meshes linked
 * to materials by index. Any refusal or import failure throws std::runtime_error.
 */
#include "model.h"

#include "fbx_structure_check.h"
#include "gltf_structure_check.h"
#include "mesh.h"
#include "model_io_system.h"
#include "model_material.h"
#include "model_references.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

namespace lorvane {

namespace {

// Normals and tangents are not generated: they exist only when the file carries them.
unsigned int PostProcessFlags(bool flipUVs) {
    // Joining identical vertices lets indices share them, Triangulate turns polygons into
    // triangles, and SortByPType splits meshes so each holds one primitive type, which Mesh relies
    // on when it flattens faces.
    unsigned int flags =
        aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_SortByPType;
    if (flipUVs) {
        // Flipping replaces each UV's v with 1 - v.
        flags |= aiProcess_FlipUVs;
    }
    return flags;
}

// An empty result means the check passed; otherwise the message is prefixed with the source when
// one is given, as in "a.fbx: <problem>".
void RefuseUnsafeFbx(const unsigned char* data, size_t size, const std::string& source) {
    const std::string problem = detail::FindFbxStructureProblem(data, size);
    if (!problem.empty()) {
        throw std::runtime_error(source.empty() ? problem : source + ": " + problem);
    }
}

std::string Lowercase(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Assimp reads a file as FBX by its extension or by "fbx" in its first 200 bytes, so only such
// files are read ahead and checked. A file that cannot be read is left to Assimp's own message.
void RefuseUnsafeFbxFile(const std::string& filename) {
    // The error_code overloads report failures instead of throwing, so an unreadable path simply
    // skips the check.
    boost::system::error_code error;
    const boost::filesystem::path path(filename);
    if (!boost::filesystem::is_regular_file(path, error)) {
        return;
    }
    const uintmax_t size = boost::filesystem::file_size(path, error);
    std::ifstream file(filename, std::ios::binary);
    if (error || !file) {
        return;
    }
    const bool fbxExtension = Lowercase(path.extension().string()) == ".fbx";
    // A 0-byte file gives head 0; the empty head then matches only through the extension.
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    const size_t head = std::min<size_t>(bytes.size(), 200);
    // The head is lowercased, so "FBX" in any case makes the file count as FBX; a failed read
    // skips the check.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(head)) ||
        (!fbxExtension &&
         Lowercase(std::string(bytes.begin(), bytes.begin() + head)).find("fbx") ==
             std::string::npos)) {
        return;
    }
    // Reads the remainder after the head; for a 150-byte file, head is 150 and this reads 0 bytes.
    if (!file.read(reinterpret_cast<char*>(bytes.data() + head),
                   static_cast<std::streamsize>(bytes.size() - head))) {
        return;
    }
    RefuseUnsafeFbx(bytes.data(), bytes.size(), filename);
}

// `read` tells an empty file from a failure: a 0-byte regular file returns an empty vector with
// read set to true.
std::vector<unsigned char> ReadWholeFile(const boost::filesystem::path& path, bool& read) {
    read = false;
    boost::system::error_code error;
    if (!boost::filesystem::is_regular_file(path, error)) {
        return {};
    }
    const uintmax_t size = boost::filesystem::file_size(path, error);
    std::ifstream file(path.string(), std::ios::binary);
    if (error || !file) {
        return {};
    }
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    read = static_cast<bool>(
        file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)));
    return bytes;
}

// These formats load referenced files through the neighbour reader; FBX does not.
bool ReadsNeighbours(detail::ModelFormat format) {
    return format == detail::ModelFormat::Glb || format == detail::ModelFormat::Gltf ||
           format == detail::ModelFormat::Obj;
}

// What the importer would refuse to survive, or a name leaving the model's folder.
void RefuseUnsafeNeighbourFormat(detail::ModelFormat format, const std::string& fileName,
                                 const std::vector<unsigned char>& bytes) {
    // The structure is checked first, then each referenced name; the first problem throws, naming
    // the file and the refused reference.
    const std::string problem = detail::FindGltfObjStructureProblem(format, bytes.data(), bytes.size());
    if (!problem.empty()) {
        throw std::runtime_error(fileName + ": " + problem);
    }
    for (const detail::ModelReference& reference :
         detail::ListModelReferences(format, bytes.data(), bytes.size())) {
        const std::string why = detail::FindReferenceProblem(reference.name);
        if (!why.empty()) {
            throw std::runtime_error(fileName + ": refused the " + reference.kind + " \"" +
                                     reference.name + "\": " + why);
        }
    }
}

} // namespace

Model::Model(const std::string& filename, bool flipUVs) {
    const boost::filesystem::path path(filename);
    // The extension is lowercased, so ".GLTF" counts as glTF.
    const detail::ModelFormat format =
        detail::ModelFormatOfExtension(Lowercase(path.extension().string()));
    if (ReadsNeighbours(format)) {
        bool read = false;
        const std::vector<unsigned char> bytes = ReadWholeFile(path, read);
        if (!read) {
            throw std::runtime_error("Unable to open file \"" + filename + "\".");
        }
        const boost::filesystem::path folder = path.parent_path();
        // The main file goes in as the bytes read here, and neighbours are read relative to the
        // model's own folder.
        ImportBeside(path.filename().string(), bytes, flipUVs,
                     [folder](const std::string& name, std::vector<unsigned char>& neighbour) {
                         bool found = false;
                         neighbour = ReadWholeFile(folder / name, found);
                         return found;
                     });
        return;
    }
    // Every other extension, FBX or unknown, is checked as FBX and then read by Assimp straight
    // from disk.
    RefuseUnsafeFbxFile(filename);
    Assimp::Importer importer;
    // The scene belongs to the importer and is freed with it, so CopyScene must copy everything
    // before this function returns.
    const aiScene* scene = importer.ReadFile(filename, PostProcessFlags(flipUVs));
    if (scene == nullptr) {
        throw std::runtime_error(importer.GetErrorString());
    }
    CopyScene(*scene);
}

Model::Model(const std::vector<unsigned char>& fileBytes, bool flipUVs) {
    // Bytes without a name are always read as FBX, with no source prefix in messages.
    ImportFbxBytes(fileBytes, std::string(), flipUVs);
}

void Model::ImportFbxBytes(const std::vector<unsigned char>& fileBytes, const std::string& source,
                           bool flipUVs) {
    RefuseUnsafeFbx(fileBytes.data(), fileBytes.size(), source);
    Assimp::Importer importer;
    // The "fbx" hint names the format, since there is no file name to infer it from.
    const aiScene* scene = importer.ReadFileFromMemory(fileBytes.data(), fileBytes.size(),
                                                       PostProcessFlags(flipUVs), "fbx");
    if (scene == nullptr) {
        throw std::runtime_error(importer.GetErrorString());
    }
    CopyScene(*scene);
}

Model::Model(const std::string& fileName, const std::vector<unsigned char>& fileBytes, bool flipUVs,
             const ModelNeighbourReader& neighbours) {
    const boost::filesystem::path path(fileName);
    // The extension is used as written; an FBX goes through the byte path with fileName as the
    // message prefix.
    const detail::ModelFormat format = detail::ModelFormatOfExtension(path.extension().string());
    if (format == detail::ModelFormat::Fbx) {
        ImportFbxBytes(fileBytes, fileName, flipUVs);
        return;
    }
    if (format == detail::ModelFormat::Other) {
        throw std::runtime_error(fileName +
                                 ": not a model format the engine reads (.fbx, .glb, .gltf, .obj)");
    }
    // Only the base name is passed, so the I/O system sees the model itself without its folder.
    ImportBeside(path.filename().string(), fileBytes, flipUVs, neighbours);
}

void Model::ImportBeside(const std::string& fileName, const std::vector<unsigned char>& fileBytes,
                         bool flipUVs, const ModelNeighbourReader& neighbours) {
    const detail::ModelFormat format = detail::ModelFormatOfExtension(
        Lowercase(boost::filesystem::path(fileName).extension().string()));
    // The checks run before any importer exists, so refused data never reaches Assimp.
    RefuseUnsafeNeighbourFormat(format, fileName, fileBytes);
    Assimp::Importer importer;
    // The importer owns its I/O system; the bytes outlive the import.
    importer.SetIOHandler(new detail::ModelIOSystem(fileName, fileBytes, neighbours));
    // Reading by name routes this file and every file it references through the installed I/O
    // system.
    const aiScene* scene = importer.ReadFile(fileName, PostProcessFlags(flipUVs));
    if (scene == nullptr) {
        throw std::runtime_error(importer.GetErrorString());
    }
    CopyScene(*scene);
}

void Model::CopyScene(const aiScene& scene) {
    // Materials are built before meshes so each mesh's material index can be resolved below.
    mMaterials.reserve(scene.mNumMaterials);
    for (unsigned int i = 0; i < scene.mNumMaterials; ++i) {
        mMaterials.push_back(
            std::shared_ptr<ModelMaterial>(new ModelMaterial(*this, *scene.mMaterials[i])));
    }
    for (const std::shared_ptr<ModelMaterial>& material : mMaterials) {
        // Images inside the file ("*0", or a data: URI's name) come as compressed bytes.
        const aiTexture* embedded =
            material->mBaseColorTexture.empty()
                ? nullptr
                : scene.GetEmbeddedTexture(material->mBaseColorTexture.c_str());
        // A height of 0 marks a compressed image whose byte length is mWidth; uncompressed
        // textures are not copied.
        if (embedded != nullptr && embedded->mHeight == 0 && embedded->pcData != nullptr) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(embedded->pcData);
            material->mEmbedded.assign(bytes, bytes + embedded->mWidth);
        }
    }
    mMeshes.reserve(scene.mNumMeshes);
    for (unsigned int i = 0; i < scene.mNumMeshes; ++i) {
        mMeshes.push_back(std::shared_ptr<Mesh>(new Mesh(*this, *scene.mMeshes[i])));
        // An index out of range leaves the mesh without a material: index 3 with 2 materials sets
        // nothing.
        if (scene.mMeshes[i]->mMaterialIndex < mMaterials.size()) {
            mMeshes.back()->mMaterial = mMaterials[scene.mMeshes[i]->mMaterialIndex];
        }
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
