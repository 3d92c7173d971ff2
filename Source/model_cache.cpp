#include "model_cache.h"

#include "content_names.h"
#include "i_renderer.h"
#include "image_data.h"
#include "mesh_data_gpu.h"
#include "model_references.h"
#include "texture_cache.h"
#include "utility.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace lorvane {

namespace {

namespace fs = boost::filesystem;

const char* const kQuad2DName = "Quad2D";
// In the order a name shared by several files is taken: the first one loaded keeps it.
const char* const kModelExtensions[] = {".fbx", ".glb", ".gltf", ".obj"};
const std::string kPackedModelPrefix = "Models/";

// The extension's place in kModelExtensions, or -1 when the engine loads no such model.
int ModelExtensionRank(const std::string& fileName) {
    const std::string extension = fs::path(fileName).extension().string();
    const auto* found = std::find(std::begin(kModelExtensions), std::end(kModelExtensions),
                                  extension);
    return found != std::end(kModelExtensions)
               ? static_cast<int>(found - std::begin(kModelExtensions))
               : -1;
}

// Model file names in loading order: by extension rank, then by name, so a shared stem goes to
// the same file wherever the directory or the index lists it.
void SortForLoading(std::vector<std::string>& fileNames) {
    std::sort(fileNames.begin(), fileNames.end(), [](const std::string& a, const std::string& b) {
        const int rankA = ModelExtensionRank(a);
        const int rankB = ModelExtensionRank(b);
        return rankA != rankB ? rankA < rankB : a < b;
    });
}

// Neighbours of a packed model are the archive's other "Models/" entries, never files on disk:
// `folder` is the model's own below "Models/" ("" or "props/"), names are relative to it.
ModelNeighbourReader PackedNeighbours(const std::string& folder) {
    return [folder](const std::string& name, std::vector<unsigned char>& bytes) {
        const std::string entryName = kPackedModelPrefix + folder + detail::NeighbourFileName(name);
        if (Utility::GetPackEntries().count(entryName) == 0) {
            return false;
        }
        bytes = Utility::ReadPackedFile(entryName);
        return !bytes.empty();
    };
}

// Neighbours of a model on disk: files in its folder or below it. Each path looked for is added
// to `reads`, so a later change to it (or its arrival) is known to concern the model.
ModelNeighbourReader FolderNeighbours(const fs::path& folder, std::vector<std::string>* reads) {
    return [folder, reads](const std::string& name, std::vector<unsigned char>& bytes) {
        const std::string relative = detail::NeighbourFileName(name);
        boost::system::error_code error;
        const fs::path file = folder / relative;
        if (!detail::IsNameInsideFolder(relative)) {
            return false;
        }
        const std::string normal = file.lexically_normal().string();
        if (std::find(reads->begin(), reads->end(), normal) == reads->end()) {
            reads->push_back(normal);
        }
        if (!fs::is_regular_file(file, error)) {
            return false;
        }
        std::ifstream in(file.string(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return in.good() || in.eof();
    };
}

} // namespace

ModelCache::ModelCache(IRenderer* renderer) : mRenderer(renderer) {}

ModelCache::~ModelCache() = default;

void ModelCache::LoadModelsFromFolder(std::string pathToFolder) {
    std::vector<std::string> fileNames = detail::ListContentFiles(pathToFolder);
    fileNames.erase(std::remove_if(fileNames.begin(), fileNames.end(),
                                   [](const std::string& file) {
                                       return ModelExtensionRank(file) < 0;
                                   }),
                    fileNames.end());
    SortForLoading(fileNames);
    for (const std::string& fileName : fileNames) {
        const std::string name = detail::ContentName(fileName);
        // The last component is empty for a file named only ".fbx": no name to be found by.
        if (name.empty() || name.back() == '/' || mModels.count(name) != 0) {
            continue;
        }
        const fs::path path = fs::path(pathToFolder) / fileName;
        ModelSource source;
        NeighbourReader neighbours;
        Store(name, ImportFile(path.string(), source, neighbours), neighbours);
        mSources[name] = std::move(source);
    }
}

void ModelCache::LoadModelsFromPackage() {
    std::vector<std::string> fileNames;
    for (const auto& [entryName, entry] : Utility::GetPackEntries()) {
        if (entryName.compare(0, kPackedModelPrefix.size(), kPackedModelPrefix) != 0) {
            continue;
        }
        const std::string fileName = entryName.substr(kPackedModelPrefix.size());
        // Other entries there are the models' neighbours: buffers, material libraries, images.
        if (ModelExtensionRank(fileName) >= 0) {
            fileNames.push_back(fileName);
        }
    }
    SortForLoading(fileNames);
    for (const std::string& fileName : fileNames) {
        const std::vector<unsigned char> bytes =
            Utility::ReadPackedFile(kPackedModelPrefix + fileName);
        if (bytes.empty()) {
            std::cerr << "[ModelCache] Could not read packed model: "
                      << kPackedModelPrefix + fileName << std::endl;
            continue;
        }
        const size_t slash = fileName.rfind('/');
        StoreModelBytes(detail::ContentName(fileName), fileName.substr(slash + 1),
                        fileName.substr(0, slash + 1), bytes);
    }
}

void ModelCache::CreateQuad2D() {
    auto quad = std::make_shared<MeshDataGpu>(mRenderer);
    quad->CreateQuad2D();
    // The replaced quad is no longer the cache's to count.
    Uncount(kQuad2DName);
    mSources.erase(kQuad2DName);
    mModels[kQuad2DName] = quad;
    mTotalSizeRAM += quad->GetCpuVertexBufferSize();
    mTotalSizeRAM += quad->GetCpuIndexBufferSize();
}

std::string ModelCache::UploadModelToRAM(std::string path) {
    const fs::path file(path);
    boost::system::error_code error;
    if (!fs::is_regular_file(file, error)) {
        return {};
    }
    // Exact and case-sensitive, as the archive packer applies it too.
    if (ModelExtensionRank(file.filename().string()) < 0) {
        return {};
    }
    const std::string name = file.stem().string();
    // A file named only ".fbx" has no name to be found by.
    if (name.empty() || mModels.count(name) != 0) {
        return {};
    }
    ModelSource source;
    NeighbourReader neighbours;
    Store(name, ImportFile(path, source, neighbours), neighbours);
    mSources[name] = std::move(source);
    return name;
}

std::shared_ptr<MeshDataGpu> ModelCache::ImportFile(const std::string& path, ModelSource& source,
                                                    NeighbourReader& neighbours) {
    const fs::path file(path);
    source.file = file.lexically_normal().string();
    source.reads.clear();
    neighbours = FolderNeighbours(file.parent_path(), &source.reads);
    // The importer reads an FBX file whole; the other formats read their neighbours through the
    // reader, so each one is recorded.
    if (ModelExtensionRank(file.filename().string()) <= 0) {
        return std::make_shared<MeshDataGpu>(path, mRenderer);
    }
    std::vector<unsigned char> bytes;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.is_open() || in.bad()) {
        throw std::runtime_error("Unable to open file \"" + path + "\".");
    }
    return std::make_shared<MeshDataGpu>(file.filename().string(), bytes, neighbours, mRenderer);
}

void ModelCache::ReloadModel(const std::string& name, const std::string& path) {
    ModelSource source;
    NeighbourReader neighbours;
    std::shared_ptr<MeshDataGpu> fresh = ImportFile(path, source, neighbours);
    if (fresh->GetPositions().empty() || fresh->GetIndices().empty()) {
        throw std::runtime_error("the file has no mesh to draw");
    }
    LoadFileTexture(name, *fresh, neighbours, true);
    const auto found = mModels.find(name);
    if (found == mModels.end()) {
        mTotalSizeRAM += fresh->GetCpuVertexBufferSize() + fresh->GetCpuIndexBufferSize();
        mModels.emplace(name, std::move(fresh));
        mSources[name] = std::move(source);
        return;
    }
    MeshDataGpu& mesh = *found->second;
    const size_t oldRAM = mesh.GetCpuVertexBufferSize() + mesh.GetCpuIndexBufferSize();
    // Drawables hold the mesh itself: it takes the new contents, and `fresh` takes the old ones
    // away (off the GPU once no frame in flight reads them).
    mesh.TakeContents(*fresh);
    mTotalSizeRAM =
        mTotalSizeRAM - oldRAM + mesh.GetCpuVertexBufferSize() + mesh.GetCpuIndexBufferSize();
    const auto counted = mCountedSizeGPU.find(name);
    if (counted != mCountedSizeGPU.end()) {
        const size_t bytes = mesh.GetGpuVertexBufferSize() + mesh.GetGpuIndexBufferSize();
        mTotalSizeGPU = mTotalSizeGPU - counted->second + bytes;
        counted->second = bytes;
    }
    mSources[name] = std::move(source);
}

std::vector<std::string> ModelCache::GetModelsReading(const std::string& path) const {
    const std::string normal = fs::path(path).lexically_normal().string();
    std::vector<std::string> names;
    for (const auto& [name, source] : mSources) {
        if (source.file == normal ||
            std::find(source.reads.begin(), source.reads.end(), normal) != source.reads.end()) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ModelCache::FolderModelName(const std::string& folder,
                                        const std::string& relativePath) {
    const int rank = ModelExtensionRank(relativePath);
    const std::string name = detail::ContentName(relativePath);
    if (rank < 0 || name.empty() || name.back() == '/') {
        return {};
    }
    for (int earlier = 0; earlier < rank; ++earlier) {
        boost::system::error_code error;
        if (fs::is_regular_file(fs::path(folder) / (name + kModelExtensions[earlier]), error)) {
            return {};
        }
    }
    return name;
}

std::string ModelCache::GetModelFile(const std::string& name) const {
    const auto found = mSources.find(name);
    return found != mSources.end() ? found->second.file : std::string();
}

std::string ModelCache::UploadModelToRAM(std::string fileName,
                                         const std::vector<unsigned char>& fileBytes) {
    const fs::path file(fileName);
    return StoreModelBytes(file.stem().string(), file.filename().string(), "", fileBytes);
}

std::string ModelCache::StoreModelBytes(const std::string& name, const std::string& fileName,
                                        const std::string& packedFolder,
                                        const std::vector<unsigned char>& fileBytes) {
    if (name.empty() || name.back() == '/' || mModels.count(name) != 0) {
        return {};
    }
    // Anything but the other model formats is read as FBX, as it always was.
    const int rank = ModelExtensionRank(fileName);
    if (rank <= 0) {
        return Store(name, std::make_shared<MeshDataGpu>(fileBytes, mRenderer),
                     PackedNeighbours(packedFolder));
    }
    return Store(name,
                 std::make_shared<MeshDataGpu>(fileName, fileBytes, PackedNeighbours(packedFolder),
                                               mRenderer),
                 PackedNeighbours(packedFolder));
}

std::string ModelCache::Store(const std::string& name, std::shared_ptr<MeshDataGpu> mesh,
                              const NeighbourReader& neighbours) {
    LoadFileTexture(name, *mesh, neighbours);
    mTotalSizeRAM += mesh->GetCpuVertexBufferSize();
    mTotalSizeRAM += mesh->GetCpuIndexBufferSize();
    mModels.emplace(name, std::move(mesh));
    return name;
}

void ModelCache::LoadFileTexture(const std::string& modelName, MeshDataGpu& mesh,
                                 const NeighbourReader& neighbours, bool reload) {
    MeshFileMaterial& material = mesh.GetFileMaterial();
    if (mTextureCache == nullptr || material.texturePath.empty()) {
        return;
    }
    const std::string& path = material.texturePath;
    std::string stem;
    if (path[0] == '*') {
        stem = "texture" + path.substr(1);
    } else {
        // Only the file name counts: FBX files keep the paths they were authored with, and glTF
        // and OBJ names that leave the folder were refused at import.
        const size_t slash = path.find_last_of("/\\");
        stem = fs::path(slash == std::string::npos ? path : path.substr(slash + 1)).stem().string();
    }
    const std::string textureName = modelName + "/" + stem;
    if (!reload && mTextureCache->GetTextureResources(textureName) != nullptr) {
        material.textureName = textureName;
        return;
    }
    std::vector<unsigned char> bytes = std::move(material.embeddedTexture);
    material.embeddedTexture.clear();
    if (bytes.empty()) {
        // As written (glTF and OBJ names may lie below the model's folder), then by file name
        // alone (FBX files keep the absolute paths they were authored with).
        const size_t slash = path.find_last_of("/\\");
        const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
        const bool found = path[0] != '*' && neighbours &&
                           ((detail::FindReferenceProblem(path).empty() &&
                             neighbours(path, bytes) && !bytes.empty()) ||
                            (neighbours(fileName, bytes) && !bytes.empty()));
        if (!found) {
            std::cerr << "[ModelCache] model \"" << modelName << "\": texture \"" << path
                      << "\" is missing; the mesh keeps its base colour alone" << std::endl;
            return;
        }
    }
    if (reload) {
        try {
            mTextureCache->ReloadTexture(textureName, ImageData(bytes));
        } catch (const std::exception& e) {
            throw std::runtime_error("texture \"" + path + "\" was refused (" + e.what() + ")");
        }
        material.textureName = textureName;
        return;
    }
    try {
        mTextureCache->AddTexture(textureName, ImageData(bytes));
    } catch (const std::exception& e) {
        std::cerr << "[ModelCache] model \"" << modelName << "\": texture \"" << path
                  << "\" was refused (" << e.what() << "); the mesh keeps its base colour alone"
                  << std::endl;
        return;
    }
    material.textureName = textureName;
}

void ModelCache::UploadModelToGPU(std::string filename) {
    const auto found = mModels.find(filename);
    if (found == mModels.end() || found->second->IsOnGPU()) {
        return;
    }
    UploadAndCount(filename, *found->second);
}

void ModelCache::ReleaseModelFromGPU(std::string filename) {
    const auto found = mModels.find(filename);
    if (found == mModels.end()) {
        return;
    }
    found->second->ReleaseFromGPU();
    Uncount(filename);
}

void ModelCache::ReleaseAllFromGPU() {
    for (auto& [name, mesh] : mModels) {
        mesh->ReleaseFromGPU();
    }
    mCountedSizeGPU.clear();
    mTotalSizeGPU = 0;
}

void ModelCache::ReleaseAll() {
    // Meshes leave the GPU in their destructors, when their last owner drops them.
    mModels.clear();
    mSources.clear();
    mCountedSizeGPU.clear();
    mTotalSizeRAM = 0;
    mTotalSizeGPU = 0;
}

std::shared_ptr<MeshDataGpu> ModelCache::GetMeshResources(std::string filename) {
    const auto found = mModels.find(filename);
    return found != mModels.end() ? found->second : nullptr;
}

IMeshRenderResources* ModelCache::GetMeshRenderResources(std::string filename) {
    const auto found = mModels.find(filename);
    return found != mModels.end() ? found->second->GetMeshRenderResources() : nullptr;
}

size_t ModelCache::GetSizeInRAM() const {
    return mTotalSizeRAM;
}

size_t ModelCache::GetSizeInGPU() const {
    return mTotalSizeGPU;
}

void ModelCache::UploadAndCount(const std::string& name, MeshDataGpu& mesh) {
    // UploadToGPU replaces whatever the mesh had on the GPU, so its old count goes too.
    Uncount(name);
    mesh.UploadToGPU();
    const size_t bytes = mesh.GetGpuVertexBufferSize() + mesh.GetGpuIndexBufferSize();
    mCountedSizeGPU[name] = bytes;
    mTotalSizeGPU += bytes;
}

void ModelCache::Uncount(const std::string& name) {
    const auto counted = mCountedSizeGPU.find(name);
    if (counted == mCountedSizeGPU.end()) {
        return;
    }
    mTotalSizeGPU -= counted->second;
    mCountedSizeGPU.erase(counted);
}

} // namespace lorvane
