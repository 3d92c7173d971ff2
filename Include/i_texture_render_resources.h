#pragma once

#include <cstddef>

namespace lorvane {

class ImageData;

class ITextureRenderResources {
public:
    virtual ~ITextureRenderResources() = default;
    // Creates the image with its mip chain, view and sampler from an RGBA image.
    virtual void LoadToGPU(const ImageData& imageData) = 0;
    virtual void ReleaseFromGPU() = 0;
    // Puts a new image in place of a loaded one, whose users sample the new one from the next
    // frame on; size and format may differ. A failure keeps the old image. Without an image
    // loaded it is LoadToGPU.
    virtual void ReplaceOnGPU(const ImageData& imageData) { LoadToGPU(imageData); }
    virtual bool IsTextureLoadedInGPU() = 0;
    virtual size_t GetSizeInGPUBytes() const = 0;
};

} // namespace lorvane
