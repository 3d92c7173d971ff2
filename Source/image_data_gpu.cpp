/*
 * Pairs a CPU-side ImageData with an optional GPU texture obtained through the renderer. Every
 * constructor builds the ImageData at once. The width-and-height constructor also marks the image
 * as a render target, so UploadToGPU asks for an empty target of that size instead of copying
 * pixels. UploadToGPU releases any texture already loaded before asking the renderer for a fresh
 * handle, and Replace keeps the GPU copy and the CPU copy in step.
 */
#include "image_data_gpu.h"

#include "i_renderer.h"
#include "i_texture_render_resources.h"
#include "image_data.h"

#include <utility>

namespace lorvane {

ImageDataGpu::ImageDataGpu(std::string path, IRenderer* renderer)
    : mPath(std::move(path)), mRenderer(renderer), mImageData(std::make_unique<ImageData>(mPath)) {}

ImageDataGpu::ImageDataGpu(const std::vector<unsigned char>& fileBytes, IRenderer* renderer)
    : mRenderer(renderer), mImageData(std::make_unique<ImageData>(fileBytes)) {}

ImageDataGpu::ImageDataGpu(ImageData image, IRenderer* renderer)
    : mRenderer(renderer), mImageData(std::make_unique<ImageData>(std::move(image))) {}

ImageDataGpu::ImageDataGpu(unsigned int width, unsigned int height, IRenderer* renderer)
    : mRenderer(renderer), mImageData(std::make_unique<ImageData>(width, height)),
      bRenderTarget(true) {}

ImageDataGpu::~ImageDataGpu() = default;

void ImageDataGpu::UploadToGPU() {
    // With no renderer nothing is uploaded, and any existing handle stays as it was.
    if (mRenderer == nullptr) {
        return;
    }
    if (mGpuHandle && mGpuHandle->IsTextureLoadedInGPU()) {
        ReleaseFromGPU();
    }
    // The handle takes ownership of what the renderer provides; a null result leaves no handle and
    // no upload.
    mGpuHandle.reset(mRenderer->ProvideTextureRenderResources());
    if (!mGpuHandle) {
        return;
    }
    if (bRenderTarget) {
        mGpuHandle->CreateRenderTarget(mImageData->GetWidth(), mImageData->GetHeight());
    } else {
        mGpuHandle->LoadToGPU(*mImageData);
    }
}

void ImageDataGpu::Replace(ImageData image) {
    if (IsOnGPU()) {
        // The GPU is given the new pixels before image is moved into the CPU copy.
        mGpuHandle->ReplaceOnGPU(image);
    }
    *mImageData = std::move(image);
}

void ImageDataGpu::ReleaseFromGPU() {
    if (mRenderer == nullptr || !mGpuHandle) {
        return;
    }
    mGpuHandle->ReleaseFromGPU();
    mGpuHandle.reset();
}

bool ImageDataGpu::IsOnGPU() const {
    return mGpuHandle && mGpuHandle->IsTextureLoadedInGPU();
}

size_t ImageDataGpu::GetSizeInRAM() const {
    return mImageData ? mImageData->GetSizeInBytes() : 0;
}

size_t ImageDataGpu::GetSizeInGPU() const {
    return mGpuHandle ? mGpuHandle->GetSizeInGPUBytes() : 0;
}

} // namespace lorvane
