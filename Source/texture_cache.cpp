#include "texture_cache.h"

#include "i_renderer.h"
#include "image_data.h"
#include "image_data_gpu.h"
#include "utility.h"

#include <boost/filesystem.hpp>

#include <iostream>
#include <utility>

namespace lorvane {

namespace fs = boost::filesystem;

namespace {

const std::string kPackagePrefix = "Textures/";

std::string TextureName(const std::string& fileName) {
    return fs::path(fileName).stem().string();
}

} // namespace

TextureCache::TextureCache(IRenderer* renderer) : mRenderer(renderer) {}

TextureCache::~TextureCache() = default;

void TextureCache::LoadTexturesFromFolder(std::string pathToFolder) {
    boost::system::error_code error;
    if (!fs::is_directory(pathToFolder, error)) {
        return;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(pathToFolder)) {
        const std::string name = UploadTextureToRAM(entry.path().string());
        if (!name.empty()) {
            UploadTextureToGPU(name);
        }
    }
}

void TextureCache::LoadTexturesFromPackage() {
    for (const auto& [entryName, location] : Utility::GetPackEntries()) {
        (void)location;
        if (entryName.compare(0, kPackagePrefix.size(), kPackagePrefix) != 0) {
            continue;
        }
        const std::vector<unsigned char> bytes = Utility::ReadPackedFile(entryName);
        if (bytes.empty()) {
            std::cerr << "[TextureCache] Could not read packed texture: " << entryName << std::endl;
            continue;
        }
        const std::string name = UploadTextureToRAM(entryName.substr(kPackagePrefix.size()), bytes);
        if (!name.empty()) {
            UploadTextureToGPU(name);
        }
    }
}

std::string TextureCache::UploadTextureToRAM(std::string path) {
    boost::system::error_code error;
    const fs::path filePath(path);
    if (!fs::is_regular_file(filePath, error)) {
        return {};
    }
    const std::string extension = filePath.extension().string();
    if (extension != ".png" && extension != ".jpg") {
        return {};
    }
    const std::string name = filePath.stem().string();
    if (mTextures.count(name) != 0) {
        return {};
    }
    Store(name, std::make_shared<ImageDataGpu>(std::move(path), mRenderer));
    return name;
}

std::string TextureCache::UploadTextureToRAM(std::string textureFileName,
                                             const std::vector<unsigned char>& fileBytes) {
    const std::string name = TextureName(textureFileName);
    if (mTextures.count(name) != 0) {
        return {};
    }
    Store(name, std::make_shared<ImageDataGpu>(fileBytes, mRenderer));
    return name;
}

void TextureCache::AddTexture(const std::string& name, ImageData image) {
    Replace(name, std::make_shared<ImageDataGpu>(std::move(image), mRenderer));
}

void TextureCache::AddRenderTarget(const std::string& name, unsigned int width,
                                   unsigned int height) {
    Replace(name, std::make_shared<ImageDataGpu>(width, height, mRenderer));
}

void TextureCache::Replace(const std::string& name, std::shared_ptr<ImageDataGpu> texture) {
    if (name.empty()) {
        return;
    }
    const auto found = mTextures.find(name);
    if (found != mTextures.end()) {
        ReleaseTextureFromGPU(name);
        mTotalSizeRAM -= found->second->GetSizeInRAM();
        mTextures.erase(found);
        ++mTextureChanges;
    }
    Store(name, std::move(texture));
    UploadTextureToGPU(name);
}

void TextureCache::Store(const std::string& name, std::shared_ptr<ImageDataGpu> texture) {
    mTotalSizeRAM += texture->GetSizeInRAM();
    mTextures.emplace(name, std::move(texture));
}

void TextureCache::UploadTextureToGPU(std::string filename) {
    const auto found = mTextures.find(filename);
    if (found == mTextures.end() || found->second->IsOnGPU()) {
        return;
    }
    found->second->UploadToGPU();
    mTotalSizeGPU += found->second->GetSizeInGPU();
}

void TextureCache::ReleaseTextureFromGPU(std::string filename) {
    const auto found = mTextures.find(filename);
    if (found == mTextures.end()) {
        return;
    }
    // Only what the total counted comes off it: a texture whose upload failed was never added.
    const size_t counted = found->second->IsOnGPU() ? found->second->GetSizeInGPU() : 0;
    found->second->ReleaseFromGPU();
    mTotalSizeGPU -= counted;
}

void TextureCache::ReleaseAllFromGPU() {
    for (auto& [name, texture] : mTextures) {
        (void)name;
        texture->ReleaseFromGPU();
    }
    mTotalSizeGPU = 0;
}

void TextureCache::ReleaseAll() {
    ReleaseAllFromGPU();
    mTextures.clear();
    mTotalSizeRAM = 0;
    mTotalSizeGPU = 0;
}

std::shared_ptr<ImageDataGpu> TextureCache::GetTextureResources(std::string filename) {
    const auto found = mTextures.find(filename);
    return found == mTextures.end() ? nullptr : found->second;
}

ITextureRenderResources* TextureCache::GetTextureRenderResources(std::string filename) {
    const auto found = mTextures.find(filename);
    return found == mTextures.end() ? nullptr : found->second->GetTextureRenderResources();
}

void TextureCache::SetFilter(const std::string& name, TextureFilter filter) {
    if (GetFilter(name) == filter) {
        return;
    }
    if (filter == TextureFilter::Linear) {
        mFilters.erase(name);
    } else {
        mFilters[name] = filter;
    }
    ++mTextureChanges;
}

TextureFilter TextureCache::GetFilter(const std::string& name) const {
    const auto found = mFilters.find(name);
    return found != mFilters.end() ? found->second : TextureFilter::Linear;
}

} // namespace lorvane
