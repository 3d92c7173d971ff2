#pragma once

#include "i_render_target_resources.h"

#include <vulkan/vulkan.h>

#include <memory>
#include <string>

namespace lorvane {

class TextureCache;
class VulkanRenderTargets;
class VulkanRenderer;
class VulkanTextureResources;

// A render target's pass: the window's render pass in form (colour format, sample count,
// depth), so every pipeline draws into it, ending with its texture in the shader-read layout.
// The multisampled colour and depth targets are its own, at the texture's size; its one
// framebuffer resolves into the texture's image, and is rebuilt when that image is replaced.
// Nothing here depends on the window's size.
class VulkanOffscreenTarget : public IRenderTargetResources {
public:
    explicit VulkanOffscreenTarget(VulkanRenderer* renderer);
    // Releases what Shutdown would.
    ~VulkanOffscreenTarget() override;
    VulkanOffscreenTarget(const VulkanOffscreenTarget&) = delete;
    VulkanOffscreenTarget& operator=(const VulkanOffscreenTarget&) = delete;

    void Initialize(TextureCache* textureCache, const std::string& textureName) override;
    void Shutdown() override;
    // Throws std::runtime_error when the texture is gone or is not a render target's.
    void BeginPass(const glm::vec4& clearColor) override;
    void EndPass() override;
    ImageData Capture() override;

private:
    VulkanTextureResources* Texture() const;
    // The pass and framebuffer for the texture's current image.
    void Build(VulkanTextureResources* texture);
    // Destroys the pass objects once no frame in flight uses them.
    void Release();

    VulkanRenderer* mRenderer = nullptr;
    TextureCache* mTextureCache = nullptr;
    std::string mTextureName;
    std::shared_ptr<VulkanRenderTargets> mTargets;
    // The texture view the framebuffer was built on.
    VkImageView mBuiltFor = VK_NULL_HANDLE;
    VkExtent2D mExtent{0, 0};
};

} // namespace lorvane
