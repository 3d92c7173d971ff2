#include "model_cache.h"

#include "i_renderer.h"
#include "mesh_data_gpu.h"
#include "utility.h"

#include <boost/filesystem.hpp>

#include <iostream>
#include <utility>

namespace lorvane {

namespace {

namespace fs = boost::filesystem;

const char* const kQuad2DName = "Quad2D";
const char* const kModelExtension = ".fbx";
const std::string kPackedModelPrefix = "Models/";

} // namespace

ModelCache::ModelCache(IRenderer* renderer) : mRenderer(renderer) {
    mRenderer->RegisterObserver(this);
}

ModelCache::~ModelCache() {
    mRenderer->UnregisterObserver(this);
}

void ModelCache::LoadModelsFromFolder(std::string pathToFolder) {
    boost::system::error_code error;
    if (!fs::is_directory(pathToFolder, error)) {
        return;
    }
    for (fs::directory_iterator it(pathToFolder, error), end; !error && it != end;
         it.increment(error)) {
        UploadModelToRAM(it->path().string());
    }
}

void ModelCache::LoadModelsFromPackage() {
    for (const auto& [entryName, entry] : Utility::GetPackEntries()) {
        if (entryName.compare(0, kPackedModelPrefix.size(), kPackedModelPrefix) != 0) {
            continue;
        }
        const std::vector<unsigned char> bytes = Utility::ReadPackedFile(entryName);
        if (bytes.empty()) {
            std::cerr << "[ModelCache] Could not read packed model: " << entryName << std::endl;
            continue;
        }
        UploadModelToRAM(entryName.substr(kPackedModelPrefix.size()), bytes);
    }
}

void ModelCache::CreateQuad2D() {
    auto quad = std::make_shared<MeshDataGpu>(mRenderer);
    quad->CreateQuad2D();
    // The replaced quad is no longer the cache's to count.
    Uncount(kQuad2DName);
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
    if (file.extension().string() != kModelExtension) {
        return {};
    }
    const std::string name = file.stem().string();
    // A file named only ".fbx" has no name to be found by.
    if (name.empty() || mModels.count(name) != 0) {
        return {};
    }
    return Store(name, std::make_shared<MeshDataGpu>(path, mRenderer));
}

std::string ModelCache::UploadModelToRAM(std::string fileName,
                                         const std::vector<unsigned char>& fileBytes) {
    const std::string name = fs::path(fileName).stem().string();
    if (name.empty() || mModels.count(name) != 0) {
        return {};
    }
    return Store(name, std::make_shared<MeshDataGpu>(fileBytes, mRenderer));
}

std::string ModelCache::Store(const std::string& name, std::shared_ptr<MeshDataGpu> mesh) {
    mTotalSizeRAM += mesh->GetCpuVertexBufferSize();
    mTotalSizeRAM += mesh->GetCpuIndexBufferSize();
    mModels.emplace(name, std::move(mesh));
    return name;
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

void ModelCache::OnRenderResourcesRelease() {
    ReleaseAllFromGPU();
}

void ModelCache::OnRenderResourcesRebuild() {
    for (auto& [name, mesh] : mModels) {
        UploadAndCount(name, *mesh);
    }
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
