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
    virtual bool IsTextureLoadedInGPU() = 0;
    virtual size_t GetSizeInGPUBytes() const = 0;
};

} // namespace lorvane
