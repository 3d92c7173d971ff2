#pragma once

#include "i_texture_render_resources.h"
#include "vulkan_memory.h"

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>

namespace lorvane {

class ImageData;
class VulkanRenderer;

// The sampled GPU copy of one RGBA image: a device-local sRGB image with its full mip chain in a
// shared memory block, a view over every level and the renderer's shared texture sampler.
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
    // One level in the window's colour format (so the window's pipelines draw into it), left
    // in the shader-read layout that render passes into it also end in. Throws the memory's and
    // transfer's messages; nothing is left behind then.
    void CreateRenderTarget(uint32_t width, uint32_t height) override;
    // Releases the view and image once no frame in flight can still sample them; harmless when
    // nothing is loaded. The reported memory size is kept.
    void ReleaseFromGPU() override;
    // The new image is built beside the old one, which stays (and stays drawn) when that fails;
    // the shared descriptor sets naming the old view name the new one, the old goes once no
    // frame in flight samples it.
    void ReplaceOnGPU(const ImageData& image) override;
    bool IsTextureLoadedInGPU() override { return bIsTextureLoadedInGPU; }
    // Bytes of the image's memory allocation (all levels); 0 before the first load.
    size_t GetSizeInGPUBytes() const override { return static_cast<size_t>(mGpuMemorySize); }

    VkImage GetVkImage() const { return mTextureImage.image; }
    VkImageView GetVkImageView() const { return mTextureImageView; }
    VkSampler GetVkSampler() const { return mTextureSampler; }
    uint32_t GetMipmapLevels() const { return mMipmapLevels; }
    VkFormat GetVkFormat() const { return mFormat; }
    VkExtent2D GetExtent() const { return mExtent; }
    // Made by CreateRenderTarget rather than uploaded.
    bool IsRenderTarget() const { return bRenderTarget; }

    // floor(log2(max(width, height))) + 1; 0 for an empty size.
    static uint32_t MipmapLevelCount(uint32_t width, uint32_t height);
    // Bytes of tightly packed RGBA pixels, in 64 bits so no size wraps around.
    static VkDeviceSize RgbaByteSize(uint32_t width, uint32_t height);

private:
    VulkanTextureResources(const VulkanTextureResources&);
    VulkanTextureResources& operator=(const VulkanTextureResources&);

    void CreateTextureImage(const ImageData& image);
    // Destroys the image and view once no frame in flight can still sample them.
    void DestroyLater(const VulkanImage& image, VkImageView view);
    // R8G8B8A8_SRGB, or R8G8B8A8_UNORM when the renderer is not gamma-correct.
    VkFormat TextureFormat() const;

    bool bIsTextureLoadedInGPU = false;
    VulkanRenderer* mRenderer = nullptr;
    uint32_t mMipmapLevels = 0;
    VulkanImage mTextureImage;
    VkImageView mTextureImageView = VK_NULL_HANDLE;
    VkSampler mTextureSampler = VK_NULL_HANDLE;
    VkDeviceSize mGpuMemorySize = 0;
    VkFormat mFormat = VK_FORMAT_UNDEFINED;
    VkExtent2D mExtent{0, 0};
    bool bRenderTarget = false;
};

} // namespace lorvane
