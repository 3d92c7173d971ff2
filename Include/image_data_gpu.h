#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace lorvane {

class IRenderer;
class ITextureRenderResources;
class ImageData;

// A texture: its CPU image, kept for the texture's whole life, and while it is on the GPU the
// texture render resources the renderer made for it.
class ImageDataGpu {
public:
    // Decodes the file; ImageData's exceptions propagate. Nothing goes to the GPU. Without a
    // renderer the texture never goes to the GPU.
    ImageDataGpu(std::string path, IRenderer* renderer);
    // Decodes the bytes of a PNG or JPEG file; ImageData's exceptions propagate.
    ImageDataGpu(const std::vector<unsigned char>& fileBytes, IRenderer* renderer);
    // An image made in memory, taken over as it is.
    ImageDataGpu(ImageData image, IRenderer* renderer);
    // The texture of a render target: blank in RAM, on the GPU an image that passes draw into.
    ImageDataGpu(unsigned int width, unsigned int height, IRenderer* renderer);
    // Does not free GPU objects: owners call ReleaseFromGPU first.
    ~ImageDataGpu();
    ImageDataGpu(const ImageDataGpu&) = delete;
    ImageDataGpu& operator=(const ImageDataGpu&) = delete;

    // Takes a new handle from the renderer (releasing a loaded one first) and uploads the image;
    // the upload's exceptions propagate and leave the new handle unloaded.
    void UploadToGPU();
    // Takes the image in place of the current one, on the GPU too when it is there (see
    // ITextureRenderResources::ReplaceOnGPU): the same handle, so whoever samples it sees the new
    // pixels. The upload's exceptions propagate and keep the texture as it was.
    void Replace(ImageData image);
    // Frees the GPU objects and drops the handle.
    void ReleaseFromGPU();
    bool IsOnGPU() const;

    // width * height * 4.
    size_t GetSizeInRAM() const;
    // The handle's memory size; 0 without a handle.
    size_t GetSizeInGPU() const;

    const ImageData& GetCpuImageData() const { return *mImageData; }
    ImageData& GetCpuImageData() { return *mImageData; }
    // Not owned by the caller; null without a handle. Valid until the next upload or release.
    ITextureRenderResources* GetTextureRenderResources() const { return mGpuHandle.get(); }

private:
    const std::string mPath;
    const IRenderer* mRenderer = nullptr;
    std::unique_ptr<ImageData> mImageData;
    std::unique_ptr<ITextureRenderResources> mGpuHandle;
    bool bRenderTarget = false;
};

} // namespace lorvane
