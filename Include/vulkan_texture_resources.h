#pragma once

#include "i_texture_render_resources.h"

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>

namespace lorvane {

class ImageData;
class VulkanRenderer;

// The sampled GPU copy of one RGBA image: a device-local sRGB image with its full mip chain, a
// view over every level and a trilinear, repeating sampler.
class VulkanTextureResources : public ITextureRenderResources {
public:
    // Stores the renderer; makes no Vulkan call.
    explicit VulkanTextureResources(VulkanRenderer* renderer);
    // Destroys nothing: owners call ReleaseFromGPU first.
    ~VulkanTextureResources() override;

    // Uploads the image (read only during the call), builds its mip chain, view and sampler;
    // a texture already loaded is released first. Throws "failed to load texture image!" for an
    // image without pixels and std::runtime_error naming the failing step otherwise; after a
    // throw the texture is unloaded and nothing it created is left on the device.
    void LoadToGPU(const ImageData& image) override;
    // Destroys the sampler, view, image and memory; harmless when nothing is loaded. The
    // reported memory size is kept.
    void ReleaseFromGPU() override;
    bool IsTextureLoadedInGPU() override { return bIsTextureLoadedInGPU; }
    // Bytes of the image's memory allocation (all levels); 0 before the first load.
    size_t GetSizeInGPUBytes() const override { return static_cast<size_t>(mGpuMemorySize); }

    VkImage GetVkImage() const { return mTextureImage; }
    VkImageView GetVkImageView() const { return mTextureImageView; }
    VkSampler GetVkSampler() const { return mTextureSampler; }
    uint32_t GetMipmapLevels() const { return mMipmapLevels; }

    // floor(log2(max(width, height))) + 1; 0 for an empty size.
    static uint32_t MipmapLevelCount(uint32_t width, uint32_t height);
    // Bytes of tightly packed RGBA pixels, in 64 bits so no size wraps around.
    static VkDeviceSize RgbaByteSize(uint32_t width, uint32_t height);
    // The sampler every texture gets; anisotropy only where the device offers it.
    static VkSamplerCreateInfo SamplerCreateInfo(const VkPhysicalDeviceFeatures& features,
                                                 const VkPhysicalDeviceProperties& properties,
                                                 uint32_t mipmapLevels);

private:
    VulkanTextureResources(const VulkanTextureResources&);
    VulkanTextureResources& operator=(const VulkanTextureResources&);

    void CreateTextureImage();
    void CreateVulkanImage(uint32_t width, uint32_t height, uint32_t mipmapLevels,
                           VkSampleCountFlagBits numSamples, VkFormat format, VkImageTiling tiling,
                           VkImageUsageFlags usage, VkMemoryPropertyFlags properties,
                           VkImage& image, VkDeviceMemory& imageMemory);
    void CreateTextureImageView();
    VkImageView CreateImageView(VkImage image, VkFormat format, VkImageAspectFlags aspectFlags,
                                uint32_t mipmapLevels);
    void CreateTextureSampler();
    // R8G8B8A8_SRGB, or R8G8B8A8_UNORM when the renderer is not gamma-correct.
    VkFormat TextureFormat() const;

    bool bIsTextureLoadedInGPU = false;
    VulkanRenderer* mRenderer = nullptr;
    const ImageData* mImageData = nullptr;
    uint32_t mMipmapLevels = 0;
    VkImage mTextureImage = VK_NULL_HANDLE;
    VkDeviceMemory mTextureImageMemory = VK_NULL_HANDLE;
    VkImageView mTextureImageView = VK_NULL_HANDLE;
    VkSampler mTextureSampler = VK_NULL_HANDLE;
    VkDeviceSize mGpuMemorySize = 0;
};

} // namespace lorvane
