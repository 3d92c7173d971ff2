/*
 * Owns one texture's GPU objects, either uploaded from an RGBA image or created empty as a render
 * target. LoadToGPU and CreateRenderTarget first release what is loaded and then build the image,
 * view and shared sampler. Any throw releases the partial work again. ReplaceOnGPU builds a new
 * image beside the old one, repoints the renderer's shared descriptor sets, and defers the old
 * one. Every destruction goes through the renderer's deferred queue, so frames still in flight
 * keep valid handles. The upload path checks the size, copies the pixels through a temporary
 * staging buffer, and lets the transfer helper record the copy and mip chain in one submission.
 */
#include "vulkan_texture_resources.h"

#include "image_data.h"
#include "vulkan_renderer.h"
#include "vulkan_swap_chain.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace lorvane {

VulkanTextureResources::VulkanTextureResources(VulkanRenderer* renderer) : mRenderer(renderer) {}

VulkanTextureResources::~VulkanTextureResources() = default;

// For example, 1024 x 512 gives log2(1024) = 10, so 11 levels. 1000 x 600 gives floor(9.97) = 9,
// so 10 levels. Each level down to 1 x 1 is counted.
uint32_t VulkanTextureResources::MipmapLevelCount(uint32_t width, uint32_t height) {
    const uint32_t largest = std::max(width, height);
    if (largest == 0) {
        return 0;
    }
    return static_cast<uint32_t>(std::floor(std::log2(static_cast<double>(largest)))) + 1;
}

VkDeviceSize VulkanTextureResources::RgbaByteSize(uint32_t width, uint32_t height) {
    // The factors are widened before multiplying. 65536 x 65536 x 4 = 2^34 would wrap to 0 in 32
    // bits.
    return VkDeviceSize{width} * VkDeviceSize{height} * 4;
}

void VulkanTextureResources::LoadToGPU(const ImageData& image) {
    // The old texture is released before building, so a failed load leaves the texture unloaded
    // rather than restoring the previous one.
    ReleaseFromGPU();
    try {
        CreateTextureImage(image);
        mTextureImageView = mRenderer->CreateImageView(mTextureImage.image, TextureFormat(),
                                                       VK_IMAGE_ASPECT_COLOR_BIT, mMipmapLevels);
        mTextureSampler = mRenderer->GetTextureSampler();
        mFormat = TextureFormat();
        mExtent = {image.GetWidth(), image.GetHeight()};
    } catch (...) {
        // Nothing half-built stays on the device: the owner may never release a failed load.
        ReleaseFromGPU();
        throw;
    }
    // The flag is set only after every step succeeded, so IsTextureLoadedInGPU never reports a
    // partial load.
    bIsTextureLoadedInGPU = true;
}

void VulkanTextureResources::CreateRenderTarget(uint32_t width, uint32_t height) {
    // The release comes before the size check, so even a rejected size drops whatever was loaded.
    ReleaseFromGPU();
    if (width == 0 || height == 0) {
        throw std::runtime_error("failed to create a render target of size " +
                                 std::to_string(width) + " x " + std::to_string(height) +
                                 ": give it a width and height of at least 1");
    }
    try {
        // The swap chain's format is used so that pipelines built for the window can render into
        // this image unchanged.
        mFormat = mRenderer->GetSwapChainImageFormat();
        mExtent = {width, height};
        mMipmapLevels = 1;
        VulkanMemory& memory = mRenderer->Memory();
        const VkImageCreateInfo info = VulkanMemory::Image2D(
            mExtent, 1, VK_SAMPLE_COUNT_1_BIT, mFormat,
            VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
        mTextureImage = memory.CreateImage(info, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        mGpuMemorySize = mTextureImage.allocation.size;
        // Sampled before its first pass (a target drawn later in the list), it shows nothing.
        VulkanTransfer& transfer = mRenderer->Transfer();
        const VkCommandBuffer commandBuffer = transfer.Begin();
        // UNDEFINED lets the driver discard old contents. TRANSFER_DST is the layout
        // vkCmdClearColorImage requires.
        transfer.RecordTransition(commandBuffer, mTextureImage.image, mFormat,
                                  VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                  1);
        const VkClearColorValue transparent{{0.0f, 0.0f, 0.0f, 0.0f}};
        VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        // Clearing to transparent black gives the image defined contents before any pass writes
        // it.
        vkCmdClearColorImage(commandBuffer, mTextureImage.image,
                             VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &transparent, 1, &range);
        // The image ends in shader-read, the layout the doc comment says render passes into it
        // also end in.
        transfer.RecordTransition(commandBuffer, mTextureImage.image, mFormat,
                                  VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                  VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1);
        // End submits and waits for the queue, so the clear is complete before the view is created
        // and used.
        transfer.End(commandBuffer);
        mTextureImageView =
            mRenderer->CreateImageView(mTextureImage.image, mFormat, VK_IMAGE_ASPECT_COLOR_BIT, 1);
        mTextureSampler = mRenderer->GetTextureSampler();
    } catch (...) {
        ReleaseFromGPU();
        throw;
    }
    bIsTextureLoadedInGPU = true;
    bRenderTarget = true;
}

// When nothing is loaded there is no old image to keep, so this falls back to a full load,
// including its release-on-failure behaviour.
void VulkanTextureResources::ReplaceOnGPU(const ImageData& image) {
    if (!bIsTextureLoadedInGPU) {
        LoadToGPU(image);
        return;
    }
    // The old handles and sizes are saved so a failed build can put them back untouched.
    const VulkanImage oldImage = mTextureImage;
    const VkImageView oldView = mTextureImageView;
    const uint32_t oldLevels = mMipmapLevels;
    const VkDeviceSize oldSize = mGpuMemorySize;
    // The members are cleared so that whatever CreateTextureImage manages to create before
    // throwing can be told apart from the old image and deferred for destruction.
    mTextureImage = VulkanImage{};
    mTextureImageView = VK_NULL_HANDLE;
    try {
        CreateTextureImage(image);
        mTextureImageView = mRenderer->CreateImageView(mTextureImage.image, TextureFormat(),
                                                       VK_IMAGE_ASPECT_COLOR_BIT, mMipmapLevels);
    } catch (...) {
        // Only the partial new objects are deferred. The old image and view are restored, and the
        // descriptor sets were never changed.
        DestroyLater(mTextureImage, mTextureImageView);
        mTextureImage = oldImage;
        mTextureImageView = oldView;
        mMipmapLevels = oldLevels;
        mGpuMemorySize = oldSize;
        throw;
    }
    // Descriptor sets are repointed before the old view is queued for destruction, so later frames
    // sample only the new view.
    mRenderer->SharedSets().ReplaceImageView(oldView, mTextureImageView);
    DestroyLater(oldImage, oldView);
}

void VulkanTextureResources::DestroyLater(const VulkanImage& image, VkImageView view) {
    // Returning early here avoids queueing an empty deferred task, for example for a never-loaded
    // texture or a failure before any image was created.
    if (image.image == VK_NULL_HANDLE && view == VK_NULL_HANDLE) {
        return;
    }
    // Frames in flight may still sample the texture: it goes once they are done.
    VulkanRenderer* renderer = mRenderer;
    // The renderer pointer and the handles are captured by value, because this object may already
    // be gone when the deferred task runs.
    mRenderer->Defer([renderer, image = image, view]() mutable {
        if (view != VK_NULL_HANDLE) {
            vkDestroyImageView(renderer->GetLogicalDevice(), view, nullptr);
        }
        renderer->Memory().Destroy(image);
    });
}

// Can be called on an unloaded texture, since DestroyLater skips null handles. Each handle member
// is reset so a second call defers nothing again.
void VulkanTextureResources::ReleaseFromGPU() {
    DestroyLater(mTextureImage, mTextureImageView);
    // The sampler is shared and owned by the renderer.
    mTextureSampler = VK_NULL_HANDLE;
    mTextureImageView = VK_NULL_HANDLE;
    mTextureImage = VulkanImage{};
    bIsTextureLoadedInGPU = false;
    bRenderTarget = false;
}

void VulkanTextureResources::CreateTextureImage(const ImageData& image) {
    const uint32_t width = image.GetWidth();
    const uint32_t height = image.GetHeight();
    // A zero side is rejected before any allocation, giving the same message as a size mismatch.
    if (width == 0 || height == 0) {
        throw std::runtime_error("failed to load texture image!");
    }
    // Checked before anything is allocated: the device could not create the image anyway, and
    // the byte size of such an image may not even fit in 32 bits.
    const uint32_t maxDimension =
        mRenderer->GetPhysicalDeviceProperties().limits.maxImageDimension2D;
    if (width > maxDimension || height > maxDimension) {
        throw std::runtime_error("texture image " + std::to_string(width) + " x " +
                                 std::to_string(height) + " is larger than the device's limit of " +
                                 std::to_string(maxDimension) +
                                 " pixels per side; scale the image down!");
    }
    // The pixel storage must hold exactly width x height x 4 bytes. For example, 2 x 2 needs 16.
    const VkDeviceSize imageSize = RgbaByteSize(width, height);
    if (image.GetSizeInBytes() != imageSize) {
        throw std::runtime_error("failed to load texture image!");
    }
    // The level count is set before the image is created because Image2D, UploadTexture and the
    // caller's view creation all read it.
    mMipmapLevels = MipmapLevelCount(width, height);

    VulkanMemory& memory = mRenderer->Memory();
    // The pixels go from the image's own storage straight into mapped staging memory, in one
    // pass (widened to RGBA on the way when the image keeps three bytes a pixel).
    VulkanBuffer staging = memory.CreateBuffer(imageSize, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                               VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                   VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    try {
        image.CopyRGBAPixels(static_cast<unsigned char*>(staging.allocation.mapped));

        const VkImageCreateInfo info = VulkanMemory::Image2D(
            {width, height}, mMipmapLevels, VK_SAMPLE_COUNT_1_BIT, TextureFormat(),
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                VK_IMAGE_USAGE_SAMPLED_BIT);
        // The image is made device-local because it is sampled every frame and written only once,
        // by this upload.
        mTextureImage = memory.CreateImage(info, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        mGpuMemorySize = mTextureImage.allocation.size;

        // Layouts, copy and mip chain in one submission.
        mRenderer->Transfer().UploadTexture(staging.buffer, mTextureImage.image, TextureFormat(),
                                            width, height, mMipmapLevels);
    } catch (...) {
        // The staging buffer is freed on every failure path after it was created. A failure in
        // CreateBuffer itself leaves nothing to free.
        memory.Destroy(staging);
        throw;
    }
    // The upload waited for the queue: nothing reads the staging buffer any more.
    memory.Destroy(staging);
}

// The choice follows the renderer's gamma setting, and the same value is used for the image, the
// view and the upload.
VkFormat VulkanTextureResources::TextureFormat() const {
    // A linear colour target takes the texels as they are, as it blends them.
    return mRenderer->IsGammaCorrect() ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM;
}

} // namespace lorvane
