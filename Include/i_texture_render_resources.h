#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace lorvane {

class ImageData;

class ITextureRenderResources {
public:
    virtual ~ITextureRenderResources() = default;
    // Creates the image with its mip chain, view and sampler from an RGBA image.
    virtual void LoadToGPU(const ImageData& imageData) = 0;
    // Creates an image that a render pass draws into and draws sample, cleared to transparent
    // black, in place of an uploaded one.
    virtual void CreateRenderTarget(uint32_t /*width*/, uint32_t /*height*/) {
        throw std::runtime_error("this renderer cannot draw into textures");
    }
    virtual void ReleaseFromGPU() = 0;
    // Puts a new image in place of a loaded one, whose users sample the new one from the next
    // frame on; size and format may differ. A failure keeps the old image. Without an image
    // loaded it is LoadToGPU.
    virtual void ReplaceOnGPU(const ImageData& imageData) { LoadToGPU(imageData); }
    virtual bool IsTextureLoadedInGPU() = 0;
    virtual size_t GetSizeInGPUBytes() const = 0;
};

} // namespace lorvane
