/*
 * Keeps textures by name as shared GPU-capable images and tracks their total RAM and GPU sizes.
 * The folder, package and single-file loaders derive a name, store the image only if that name is
 * free, and then upload it. AddTexture, AddRenderTarget and ReloadTexture instead replace or
 * rewrite an existing entry. Store adds a new entry's RAM size, and GPU size is added on upload
 * and taken off on release. A change counter ticks on replacements and filter changes, and filters
 * sit in their own map keyed by name.
 */
#include "texture_cache.h"

#include "content_names.h"
#include "i_renderer.h"
#include "image_data.h"
#include "image_data_gpu.h"
#include "utility.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <utility>

namespace lorvane {

namespace fs = boost::filesystem;

namespace {

const std::string kPackagePrefix = "Textures/";

// The comparison is case-sensitive, so "a.PNG" is skipped, and only the last extension counts, so
// "a.tar.png" is loaded.
bool IsTextureFile(const std::string& fileName) {
    const std::string extension = fs::path(fileName).extension().string();
    return extension == ".png" || extension == ".jpg";
}

} // namespace

TextureCache::TextureCache(IRenderer* renderer) : mRenderer(renderer) {}

TextureCache::~TextureCache() = default;

void TextureCache::LoadTexturesFromFolder(std::string pathToFolder) {
    const fs::path folder(pathToFolder);
    for (const std::string& file : detail::ListContentFiles(folder)) {
        // A file named only ".png" has no name to be found by.
        const std::string name = detail::ContentName(file);
        if (!IsTextureFile(file) || name.empty() || name.back() == '/') {
            continue;
        }
        // A taken name gives an empty result, so only the first file found under a name is stored
        // and uploaded; later ones are dropped without a message.
        if (!UploadNamedTexture(name, folder / file).empty()) {
            UploadTextureToGPU(name);
        }
    }
}

void TextureCache::LoadTexturesFromPackage() {
    // In the folder's order, so a name shared by two files goes to the same one either way.
    std::vector<std::string> entryNames;
    for (const auto& [entryName, location] : Utility::GetPackEntries()) {
        (void)location;
        if (entryName.compare(0, kPackagePrefix.size(), kPackagePrefix) == 0) {
            entryNames.push_back(entryName);
        }
    }
    std::sort(entryNames.begin(), entryNames.end());
    for (const std::string& entryName : entryNames) {
        const std::vector<unsigned char> bytes = Utility::ReadPackedFile(entryName);
        // An empty vector stands for a missing entry, a failed read and a zero-byte entry alike,
        // and each is skipped the same way.
        if (bytes.empty()) {
            std::cerr << "[TextureCache] Could not read packed texture: " << entryName << std::endl;
            continue;
        }
        const std::string name =
            UploadNamedTexture(detail::ContentName(entryName.substr(kPackagePrefix.size())), bytes);
        if (!name.empty()) {
            UploadTextureToGPU(name);
        }
    }
}

// Names the texture by the file's stem, so "Content/brick.png" gives "brick". Returns empty for a
// path that is not a regular file, for another extension and for a taken name. The image is only
// stored; the GPU upload is a separate call.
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
    return UploadNamedTexture(filePath.stem().string(), filePath);
}

// The first stored texture wins: an existing name is never overwritten here, and the empty return
// tells callers not to upload.
std::string TextureCache::UploadNamedTexture(const std::string& name, const fs::path& path) {
    if (mTextures.count(name) != 0) {
        return {};
    }
    Store(name, std::make_shared<ImageDataGpu>(path.string(), mRenderer));
    return name;
}

std::string TextureCache::UploadTextureToRAM(std::string textureFileName,
                                             const std::vector<unsigned char>& fileBytes) {
    return UploadNamedTexture(fs::path(textureFileName).stem().string(), fileBytes);
}

std::string TextureCache::UploadNamedTexture(const std::string& name,
                                             const std::vector<unsigned char>& fileBytes) {
    if (mTextures.count(name) != 0) {
        return {};
    }
    Store(name, std::make_shared<ImageDataGpu>(fileBytes, mRenderer));
    return name;
}

// Unlike the upload paths, these replace an existing entry of the same name and upload the new
// texture at once.
void TextureCache::AddTexture(const std::string& name, ImageData image) {
    Replace(name, std::make_shared<ImageDataGpu>(std::move(image), mRenderer));
}

void TextureCache::AddRenderTarget(const std::string& name, unsigned int width,
                                   unsigned int height) {
    Replace(name, std::make_shared<ImageDataGpu>(width, height, mRenderer));
}

// The old entry is released from the GPU and its RAM size is taken off before it is erased.
// Without the erase, Store's emplace would keep the old entry while still adding the new size. An
// empty name stores nothing.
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

void TextureCache::ReloadTexture(const std::string& name, const std::string& path) {
    ReloadTexture(name, ImageData(path));
}

// The image is checked before any lookup, so a bad file leaves the cache unchanged. An existing
// texture is rewritten in place, so every holder of its shared pointer sees the new pixels. Totals
// move by the difference: 1024 bytes replaced by 4096 adds 3072.
void TextureCache::ReloadTexture(const std::string& name, ImageData image) {
    if (image.GetWidth() == 0 || image.GetHeight() == 0) {
        throw std::runtime_error("the file does not decode as a PNG or colour JPEG image");
    }
    const auto found = mTextures.find(name);
    if (found == mTextures.end()) {
        // Stored only once on the GPU: a failed upload must leave the name free for the retry.
        auto texture = std::make_shared<ImageDataGpu>(std::move(image), mRenderer);
        texture->UploadToGPU();
        mTotalSizeGPU += texture->IsOnGPU() ? texture->GetSizeInGPU() : 0;
        Store(name, std::move(texture));
        return;
    }
    ImageDataGpu& texture = *found->second;
    const size_t oldRAM = texture.GetSizeInRAM();
    const size_t oldGPU = texture.IsOnGPU() ? texture.GetSizeInGPU() : 0;
    texture.Replace(std::move(image));
    mTotalSizeRAM = mTotalSizeRAM - oldRAM + texture.GetSizeInRAM();
    mTotalSizeGPU = mTotalSizeGPU - oldGPU + (texture.IsOnGPU() ? texture.GetSizeInGPU() : 0);
}

// Callers make sure the name is free, since emplace would keep the old entry while the RAM total
// still grew.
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

// Entries leave the map, but a texture still held through GetTextureResources stays alive as long
// as it is held.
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

// Linear is the default and is recorded by absence from the map. A request that changes nothing
// does not tick the counter. Filters are stored by name whether or not such a texture exists.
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
