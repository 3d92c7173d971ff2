/*
 * Renders into a texture held by a TextureCache, which is looked up by name on each use. A
 * VulkanRenderTargets render pass and framebuffer are built around the texture's image, and
 * rebuilt when the texture's view changes. After Initialize, each BeginPass/EndPass pair records
 * into the renderer's current command buffer, with barriers that order the texture's sampling
 * before and after the pass. Capture copies the texture into a host-visible buffer and converts it
 * to ImageData. Pass objects that are let go go to the renderer's Defer, so that frames in flight
 * finish with them first.
 */
#include "vulkan_offscreen_target.h"

#include "image_data_gpu.h"
#include "texture_cache.h"
#include "vulkan_capture.h"
#include "vulkan_check.h"
#include "vulkan_present_target.h"
#include "vulkan_render_targets.h"
#include "vulkan_renderer.h"
#include "vulkan_swap_chain.h"
#include "vulkan_texture_resources.h"

#include <cstdint>
#include <stdexcept>

namespace lorvane {

namespace {

// The texture's image as the one image the render targets build a framebuffer on; it is never
// acquired or presented.
class TextureImage : public VulkanPresentTarget {
public:
    // Only made as a temporary inside Build, so the reference lives just for the
    // CreateFramebuffers call.
    explicit TextureImage(const VulkanTextureResources& texture) : mTexture(texture) {}

    void Create(VkSurfaceFormatKHR, VkExtent2D) override {}
    void Destroy() override {}
    VkFormat Format() const override { return mTexture.GetVkFormat(); }
    VkExtent2D Extent() const override { return mTexture.GetExtent(); }
    size_t ImageCount() const override { return 1; }
    VkImage Image(size_t) const override { return mTexture.GetVkImage(); }
    VkImageView View(size_t) const override { return mTexture.GetVkImageView(); }
    // Matches the final layout that Build passes to PrepareRenderPass.
    VkImageLayout FinalLayout() const override { return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL; }
    bool IsReadable() const override { return true; }
    bool UsesSemaphores() const override { return false; }
    // There is always image 0 and it is always Ready; no semaphore is signalled.
    Status Acquire(size_t, VkSemaphore, uint32_t& index) override {
        index = 0;
        return Status::Ready;
    }
    void RecordAfterPass(VkCommandBuffer, uint32_t) override {}
    Status Present(VkSemaphore, VkFence, uint32_t) override { return Status::Ready; }
    // No host copy is kept; Capture reads the image itself.
    const uint8_t* FramePixels(uint32_t) const override { return nullptr; }

private:
    const VulkanTextureResources& mTexture;
};

} // namespace

VulkanOffscreenTarget::VulkanOffscreenTarget(VulkanRenderer* renderer) : mRenderer(renderer) {}

VulkanOffscreenTarget::~VulkanOffscreenTarget() {
    // An owner that never shut it down still leaves nothing on the device.
    Release();
}

void VulkanOffscreenTarget::Initialize(TextureCache* textureCache, const std::string& textureName) {
    // Releasing first means that initialising again drops the pass built for the previous texture.
    // If the texture lookup then throws, the new name is kept but no targets exist.
    Shutdown();
    mTextureCache = textureCache;
    mTextureName = textureName;
    Build(Texture());
}

void VulkanOffscreenTarget::Shutdown() {
    Release();
}

VulkanTextureResources* VulkanOffscreenTarget::Texture() const {
    // A missing cache, a missing texture or missing render resources all end in the throw below.
    const std::shared_ptr<ImageDataGpu> texture =
        mTextureCache != nullptr ? mTextureCache->GetTextureResources(mTextureName) : nullptr;
    auto* resources =
        texture != nullptr
            ? static_cast<VulkanTextureResources*>(texture->GetTextureRenderResources())
            : nullptr;
    // The texture must be on the GPU and made as a render target; otherwise there is no image
    // suitable for the framebuffer.
    if (resources == nullptr || !resources->IsTextureLoadedInGPU() ||
        !resources->IsRenderTarget()) {
        throw std::runtime_error("render target texture \"" + mTextureName +
                                 "\" is not on the GPU: initialise the render target again after "
                                 "the texture cache released or replaced it");
    }
    return resources;
}

void VulkanOffscreenTarget::Build(VulkanTextureResources* texture) {
    Release();
    // Held through a shared_ptr so that a deferred destroy can keep the targets alive past this
    // object.
    auto targets = std::make_shared<VulkanRenderTargets>(mRenderer->Context(), mRenderer->Memory());
    try {
        targets->PrepareRenderPass(texture->GetVkFormat(),
                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        targets->CreateFramebuffers(TextureImage(*texture));
    } catch (...) {
        targets->Destroy();
        throw;
    }
    mTargets = std::move(targets);
    // Capture reads mExtent, and BeginPass compares the view to detect a replaced image.
    mBuiltFor = texture->GetVkImageView();
    mExtent = texture->GetExtent();
}

void VulkanOffscreenTarget::Release() {
    if (mTargets) {
        // Moved into the lambda's copy, so the deferred call holds the last reference.
        std::shared_ptr<VulkanRenderTargets> targets = std::move(mTargets);
        mRenderer->Defer([targets]() { targets->Destroy(); });
        // Without a device the deferred call is dropped, and the objects went with the device.
    }
    mTargets.reset();
    // Cleared so the next BeginPass builds again.
    mBuiltFor = VK_NULL_HANDLE;
}

void VulkanOffscreenTarget::BeginPass(const glm::vec4& clearColor) {
    VulkanTextureResources* texture = Texture();
    // A different view means the cache replaced the texture's image since the last build.
    if (!mTargets || texture->GetVkImageView() != mBuiltFor) {
        Build(texture);
    }
    const VkCommandBuffer commandBuffer = mRenderer->GetCurrentCommandBuffer();
    // The previous frame's draws may still sample the texture: the pass's writes wait for them
    // (the pass's own dependency starts at colour output, which this one ends at).
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0, nullptr, 0, nullptr,
                         0, nullptr);
    // Framebuffer 0 is the only one, and one clear value fills the colour target.
    mTargets->BeginPass(commandBuffer, 0,
                        {{clearColor.r, clearColor.g, clearColor.b, clearColor.a}});
    // The view and name are given to the renderer for the length of the pass; EndPass clears them.
    mRenderer->SetPassTexture(mBuiltFor, &mTextureName);
}

void VulkanOffscreenTarget::EndPass() {
    // Merged 2D draws still pending belong to this pass.
    const VkCommandBuffer commandBuffer = mRenderer->GetCurrentCommandBuffer();
    // Must follow BeginPass in the same command buffer.
    vkCmdEndRenderPass(commandBuffer);
    mRenderer->SetPassTexture(VK_NULL_HANDLE, nullptr);
    // Later passes of the frame sample what this one wrote. The pass ends with a dependency
    // towards transfers, which this one continues.
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    // The source stages include transfer so that the pass's closing dependency chains into this
    // one.
    vkCmdPipelineBarrier(
        commandBuffer,
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
        VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

ImageData VulkanOffscreenTarget::Capture() {
    VulkanTextureResources* texture = Texture();
    // Waiting for the device first means no frame is still writing or sampling the texture. That
    // is why the first barrier can start at top-of-pipe with no access mask.
    mRenderer->WaitIdle();
    VulkanMemory& memory = mRenderer->Memory();
    // Four bytes per pixel, multiplied as VkDeviceSize so the product cannot wrap at 32 bits. For
    // example, 256 by 128 gives 131072 bytes.
    const VkDeviceSize size = VkDeviceSize{mExtent.width} * mExtent.height * 4;
    VulkanBuffer pixels = memory.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                  VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    try {
        VulkanTransfer& transfer = mRenderer->Transfer();
        const VkCommandBuffer commandBuffer = transfer.Begin();
        ColorImageBarrier(commandBuffer, texture->GetVkImage(),
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                          0, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_ACCESS_TRANSFER_READ_BIT);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {mExtent.width, mExtent.height, 1};
        vkCmdCopyImageToBuffer(commandBuffer, texture->GetVkImage(),
                               VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, pixels.buffer, 1, &region);
        // Returned to the shader-read layout, so later passes can sample it as before.
        ColorImageBarrier(commandBuffer, texture->GetVkImage(),
                          VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_TRANSFER_BIT,
                          0, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0);
        // Makes the copy's writes visible to the host before the mapped memory is read.
        VkBufferMemoryBarrier toHost{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
        toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        toHost.buffer = pixels.buffer;
        toHost.size = VK_WHOLE_SIZE;
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost, 0, nullptr);
        transfer.End(commandBuffer);
        // Reads the mapped memory right after End returns; the texture's format is passed along
        // for the conversion.
        ImageData image = VulkanCapture::ToImage(
            static_cast<const uint8_t*>(pixels.allocation.mapped), mExtent, texture->GetVkFormat());
        // Destroyed only after ToImage, because the image is built from the buffer's mapped
        // memory.
        memory.Destroy(pixels);
        return image;
    } catch (...) {
        memory.Destroy(pixels);
        throw;
    }
}

} // namespace lorvane
