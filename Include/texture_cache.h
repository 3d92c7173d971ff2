#pragma once

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace lorvane {

class IRenderer;
class ITextureRenderResources;
class ImageData;
class ImageDataGpu;

// How draws sample a texture: Linear blends neighbouring texels and mip levels; Nearest shows
// the texel under each pixel of the base level, for crisp pixel art.
enum class TextureFilter { Linear, Nearest };

// Every texture of the application by name (its path below the textures folder without the
// extension, forward slashes, case-sensitive), with running totals of their CPU and GPU sizes.
// Textures stay on the GPU through window resizes; a texture released or replaced leaves the GPU
// once no frame in flight samples it.
//
// Operations taking a `filename` expect a texture name, not a path; absent names are ignored
// and never create an entry.
class TextureCache {
public:
    // The renderer must outlive the cache.
    explicit TextureCache(IRenderer* renderer);
    // Drops the cache's references (ReleaseAll comes first).
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Every ".png" and ".jpg" file in the folder and its sub-folders, into RAM and onto the GPU,
    // named by its path below the folder without the extension ("ui/button.png" is "ui/button").
    // Files are taken in byte order of that path; of two with one name ("a.jpg", "a.png") the
    // first keeps it. A missing folder loads nothing. Decoding and upload exceptions propagate;
    // textures loaded before stay.
    void LoadTexturesFromFolder(std::string pathToFolder);
    // Every package entry under "Textures/", into RAM and onto the GPU. Unreadable entries are
    // reported on standard error and skipped; decoding and upload exceptions propagate.
    void LoadTexturesFromPackage();

    // Adds the texture from a ".png" or ".jpg" file (exact case) and returns its name; an empty
    // string when the path is not such a file or the name is taken (the file is then not read).
    std::string UploadTextureToRAM(std::string path);
    // Adds the texture from file bytes under the stem of textureFileName; an empty string when
    // the name is taken. Throws when the bytes are neither PNG nor JPEG or do not decode.
    std::string UploadTextureToRAM(std::string textureFileName,
                                   const std::vector<unsigned char>& fileBytes);
    // Stores an image made in memory under the name, replacing any texture of that name (taken
    // off the GPU and out of the totals first), and puts it on the GPU. Like every texture it
    // is dropped by ReleaseAll. Drawables bound to a replaced texture show the new one from
    // their next draw. An empty name is ignored.
    void AddTexture(const std::string& name, ImageData image);
    // The same for the texture a render target draws into: blank, width x height.
    void AddRenderTarget(const std::string& name, unsigned int width, unsigned int height);
    // Reads the file again as the texture `name`: a texture of that name takes the new pixels in
    // place (on the GPU too, so every drawable and material sampling it shows them from the next
    // frame, without being initialised again; size may change), an absent name is added.
    // Decoding and upload exceptions propagate and keep the texture as it was.
    void ReloadTexture(const std::string& name, const std::string& path);
    // The same with an image already decoded; throws when it is empty.
    void ReloadTexture(const std::string& name, ImageData image);
    // Puts the named texture on the GPU unless it is already there.
    void UploadTextureToGPU(std::string filename);
    void ReleaseTextureFromGPU(std::string filename);
    void ReleaseAllFromGPU();
    // Takes every texture off the GPU and empties the cache; textures still held elsewhere stay
    // valid in RAM.
    void ReleaseAll();

    // Null when the name is absent.
    std::shared_ptr<ImageDataGpu> GetTextureResources(std::string filename);
    // Null when the name is absent or the texture has no GPU handle.
    ITextureRenderResources* GetTextureRenderResources(std::string filename);

    // The filter every draw sampling the named texture uses from its next frame on; drawables
    // already initialised pick it up too. Kept by name, so it holds for a texture added,
    // replaced or rebuilt later under that name. Linear unless set.
    void SetFilter(const std::string& name, TextureFilter filter);
    TextureFilter GetFilter(const std::string& name) const;
    // Counts what drawables already initialised follow on their next draw: SetFilter calls that
    // changed a filter and textures replaced under their name (AddTexture, AddRenderTarget),
    // so users of the cache notice a change with one comparison.
    uint64_t GetTextureChanges() const { return mTextureChanges; }

    // Bytes of CPU pixels added since the last ReleaseAll.
    size_t GetSizeInRAM() const { return mTotalSizeRAM; }
    // Bytes of GPU memory of the textures the cache itself put on the GPU.
    size_t GetSizeInGPU() const { return mTotalSizeGPU; }

private:
    // Adds the texture from the file under the name; empty when the name is taken.
    std::string UploadNamedTexture(const std::string& name, const boost::filesystem::path& path);
    // The same from file bytes; throws as UploadTextureToRAM does.
    std::string UploadNamedTexture(const std::string& name,
                                   const std::vector<unsigned char>& fileBytes);
    // Takes any texture of the name out (off the GPU and the totals), then stores and uploads.
    void Replace(const std::string& name, std::shared_ptr<ImageDataGpu> texture);
    // Stores the texture under the name and counts its RAM.
    void Store(const std::string& name, std::shared_ptr<ImageDataGpu> texture);

    IRenderer* mRenderer = nullptr;
    std::unordered_map<std::string, std::shared_ptr<ImageDataGpu>> mTextures;
    // Only the textures not sampled linearly.
    std::unordered_map<std::string, TextureFilter> mFilters;
    uint64_t mTextureChanges = 0;
    size_t mTotalSizeRAM = 0;
    size_t mTotalSizeGPU = 0;
};

} // namespace lorvane
