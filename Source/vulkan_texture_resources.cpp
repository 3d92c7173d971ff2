/*
 * Uploads one RGBA image into a device-local, mipmapped Vulkan image and builds the view and
 * sampler that go with it. LoadToGPU runs the three creation steps in order. The image step
 * records the level count that the view and sampler read, so they cannot run first. Pixels pass
 * through a staging buffer that an RAII wrapper destroys on every exit. Any failure tears down
 * whatever already exists before the exception goes on, and ReleaseFromGPU nulls every handle so
 * it can run any number of times.
 */
#include "vulkan_texture_resources.h"

#include "image_data.h"
#include "vulkan_renderer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane {

namespace {

// Only the caller's message reaches the exception; the VkResult value is dropped.
void ThrowIfFailed(VkResult result, const char* message) {
    if (result != VK_SUCCESS) {
        throw std::runtime_error(message);
    }
}

// Destroys the staging buffer on every way out of the upload, the throwing ones included.
class StagingBuffer {
public:
    // Allocation and binding are left to the renderer's CreateBuffer; the device is kept so the
    // destructor needs no renderer.
    StagingBuffer(VulkanRenderer& renderer, VkDeviceSize size)
        : mDevice(renderer.GetLogicalDevice()) {
        renderer.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                  VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                              mBuffer, mMemory);
    }
    ~StagingBuffer() {
        vkDestroyBuffer(mDevice, mBuffer, nullptr);
        vkFreeMemory(mDevice, mMemory, nullptr);
    }
    StagingBuffer(const StagingBuffer&) = delete;
    StagingBuffer& operator=(const StagingBuffer&) = delete;

    // write(unsigned char*) fills the first size bytes of the mapped memory.
    template <typename Fill> void Write(VkDeviceSize size, Fill write) {
        void* data = nullptr;
        // Only the first size bytes are mapped, and only while write runs. If write throws, the
        // unmap is skipped, but the destructor then frees the memory, which unmaps it.
        ThrowIfFailed(vkMapMemory(mDevice, mMemory, 0, size, 0, &data),
                      "failed to map texture staging memory!");
        write(static_cast<unsigned char*>(data));
        vkUnmapMemory(mDevice, mMemory);
    }

    VkBuffer Buffer() const { return mBuffer; }

private:
    VkDevice mDevice = VK_NULL_HANDLE;
    VkBuffer mBuffer = VK_NULL_HANDLE;
    VkDeviceMemory mMemory = VK_NULL_HANDLE;
};

} // namespace

VulkanTextureResources::VulkanTextureResources(VulkanRenderer* renderer) : mRenderer(renderer) {}

VulkanTextureResources::~VulkanTextureResources() = default;

// Counts halvings of the longer side down to 1, plus one: 1024 x 512 gives floor(log2 1024) + 1 =
// 11 levels, 300 x 200 gives floor(8.23) + 1 = 9, and 1 x 1 gives 1. Both sides 0 returns 0.
uint32_t VulkanTextureResources::MipmapLevelCount(uint32_t width, uint32_t height) {
    const uint32_t largest = std::max(width, height);
    if (largest == 0) {
        return 0;
    }
    return static_cast<uint32_t>(std::floor(std::log2(static_cast<double>(largest)))) + 1;
}

VkDeviceSize VulkanTextureResources::RgbaByteSize(uint32_t width, uint32_t height) {
    // Widening to 64 bits before multiplying keeps 65536 x 65536 x 4 = 2^34 from wrapping.
    return VkDeviceSize{width} * VkDeviceSize{height} * 4;
}

VkSamplerCreateInfo
VulkanTextureResources::SamplerCreateInfo(const VkPhysicalDeviceFeatures& features,
                                          const VkPhysicalDeviceProperties& properties,
                                          uint32_t mipmapLevels) {
    // Every field is set explicitly, and nothing here reads the object's state.
    VkSamplerCreateInfo samplerInfo{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    samplerInfo.flags = 0;
    samplerInfo.magFilter = VK_FILTER_LINEAR;
    samplerInfo.minFilter = VK_FILTER_LINEAR;
    samplerInfo.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    samplerInfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    samplerInfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    samplerInfo.mipLodBias = 0.0f;
    // The device only accepts anisotropic samplers when the feature was enabled, which the
    // renderer does exactly when the device offers it.
    if (features.samplerAnisotropy == VK_TRUE) {
        samplerInfo.anisotropyEnable = VK_TRUE;
        samplerInfo.maxAnisotropy = properties.limits.maxSamplerAnisotropy;
    } else {
        samplerInfo.anisotropyEnable = VK_FALSE;
        samplerInfo.maxAnisotropy = 1.0f;
    }
    samplerInfo.compareEnable = VK_FALSE;
    samplerInfo.compareOp = VK_COMPARE_OP_ALWAYS;
    samplerInfo.minLod = 0.0f;
    // maxLod equals the level count, which is at least the index of the last level, so linear mip
    // filtering can reach the smallest level.
    samplerInfo.maxLod = static_cast<float>(mipmapLevels);
    samplerInfo.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
    samplerInfo.unnormalizedCoordinates = VK_FALSE;
    return samplerInfo;
}

void VulkanTextureResources::LoadToGPU(const ImageData& image) {
    // Releasing first means a second load replaces the earlier texture instead of leaving it on
    // the device.
    ReleaseFromGPU();
    // Only the address is kept, so the image must still exist when CreateTextureImage reads it
    // below.
    mImageData = &image;
    try {
        CreateTextureImage();
        CreateTextureImageView();
        CreateTextureSampler();
    } catch (...) {
        // Nothing half-built stays on the device: the owner may never release a failed load.
        ReleaseFromGPU();
        throw;
    }
    // Set only once all three resources exist.
    bIsTextureLoadedInGPU = true;
}

// Children go before what they refer to: the sampler and view before the image, and the image
// before its memory. Null handles are skipped, so this copes with a half-built load.
void VulkanTextureResources::ReleaseFromGPU() {
    VkDevice device = mRenderer->GetLogicalDevice();
    if (mTextureSampler != VK_NULL_HANDLE) {
        vkDestroySampler(device, mTextureSampler, nullptr);
    }
    if (mTextureImageView != VK_NULL_HANDLE) {
        vkDestroyImageView(device, mTextureImageView, nullptr);
    }
    if (mTextureImage != VK_NULL_HANDLE) {
        vkDestroyImage(device, mTextureImage, nullptr);
    }
    if (mTextureImageMemory != VK_NULL_HANDLE) {
        vkFreeMemory(device, mTextureImageMemory, nullptr);
    }
    // Nulling the handles turns a repeated call, including the one at the start of each load, into
    // a no-op.
    mTextureSampler = VK_NULL_HANDLE;
    mTextureImageView = VK_NULL_HANDLE;
    mTextureImage = VK_NULL_HANDLE;
    mTextureImageMemory = VK_NULL_HANDLE;
    bIsTextureLoadedInGPU = false;
}

void VulkanTextureResources::CreateTextureImage() {
    if (mImageData == nullptr) {
        throw std::runtime_error("ImageData is not initialized!");
    }
    const uint32_t width = mImageData->GetWidth();
    const uint32_t height = mImageData->GetHeight();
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

    const VkDeviceSize imageSize = RgbaByteSize(width, height);
    // The reported size must equal width x height x 4, which is 16 bytes for 2 x 2. A mismatch is
    // refused before any staging or device memory is taken.
    if (mImageData->GetSizeInBytes() != imageSize) {
        throw std::runtime_error("failed to load texture image!");
    }
    mMipmapLevels = MipmapLevelCount(width, height);

    // The pixels go from the image's own storage straight into staging memory, in one pass
    // (widened to RGBA on the way when the image keeps three bytes a pixel).
    StagingBuffer staging(*mRenderer, imageSize);
    const ImageData& image = *mImageData;
    staging.Write(imageSize, [&image](unsigned char* out) { image.CopyRGBAPixels(out); });

    CreateVulkanImage(width, height, mMipmapLevels, VK_SAMPLE_COUNT_1_BIT, TextureFormat(),
                      VK_IMAGE_TILING_OPTIMAL,
                      VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                          VK_IMAGE_USAGE_SAMPLED_BIT,
                      VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, mTextureImage, mTextureImageMemory);

    // Every level becomes a transfer destination: level 0 for the copy, the others for the blits.
    mRenderer->TransitionImageLayout(mTextureImage, TextureFormat(), VK_IMAGE_LAYOUT_UNDEFINED,
                                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, mMipmapLevels);
    // The copy fills level 0 and must come before GenerateMipmaps, which builds the smaller levels
    // from it.
    mRenderer->CopyBufferToImage(staging.Buffer(), mTextureImage, width, height);
    // staging is destroyed when this function returns, after both renderer calls have been made.
    mRenderer->GenerateMipmaps(mTextureImage, TextureFormat(), static_cast<int32_t>(width),
                               static_cast<int32_t>(height), mMipmapLevels);
}

void VulkanTextureResources::CreateVulkanImage(uint32_t width, uint32_t height,
                                               uint32_t mipmapLevels,
                                               VkSampleCountFlagBits numSamples, VkFormat format,
                                               VkImageTiling tiling, VkImageUsageFlags usage,
                                               VkMemoryPropertyFlags properties, VkImage& image,
                                               VkDeviceMemory& imageMemory) {
    mRenderer->CreateVulkanImage(width, height, mipmapLevels, numSamples, format, tiling, usage,
                                 properties, image, imageMemory);
    // The image has a dedicated allocation of exactly its requirements.
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(mRenderer->GetLogicalDevice(), image, &requirements);
    // Overwritten on each call, so it describes the most recent image made here.
    mGpuMemorySize = requirements.size;
}

void VulkanTextureResources::CreateTextureImageView() {
    mTextureImageView =
        CreateImageView(mTextureImage, TextureFormat(), VK_IMAGE_ASPECT_COLOR_BIT, mMipmapLevels);
}

VkImageView VulkanTextureResources::CreateImageView(VkImage image, VkFormat format,
                                                    VkImageAspectFlags aspectFlags,
                                                    uint32_t mipmapLevels) {
    return mRenderer->CreateImageView(image, format, aspectFlags, mipmapLevels);
}

// The image, its layout transition, its mipmaps and its view each ask for the format separately,
// so they agree only if IsGammaCorrect does not change during a load.
VkFormat VulkanTextureResources::TextureFormat() const {
    // A linear colour target takes the texels as they are, as it blends them.
    return mRenderer->IsGammaCorrect() ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM;
}

void VulkanTextureResources::CreateTextureSampler() {
    // Reads mMipmapLevels, so CreateTextureImage must have run first, as LoadToGPU arranges.
    const VkSamplerCreateInfo samplerInfo =
        SamplerCreateInfo(mRenderer->GetPhysDevSupportedFeatures(),
                          mRenderer->GetPhysicalDeviceProperties(), mMipmapLevels);
    ThrowIfFailed(
        vkCreateSampler(mRenderer->GetLogicalDevice(), &samplerInfo, nullptr, &mTextureSampler),
        "failed to create texture sampler!");
}

} // namespace lorvane
