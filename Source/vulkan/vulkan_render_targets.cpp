/*
 * Builds and tears down the window's drawing targets in two layers. PrepareRenderPass makes the
 * render pass from the colour format, the context's sample count and the final layout.
 * CreateFramebuffers then makes the depth image, a multisampled colour image when there is more
 * than one sample, and one framebuffer per image of the present target. BeginPass starts that pass
 * on one framebuffer each frame. DestroyFramebuffers undoes only the size-dependent layer, so a
 * resize can call it and CreateFramebuffers again while the render pass stays; Destroy also drops
 * the pass. Attachment order is the same throughout: colour 0, depth 1, resolve 2.
 */
#include "vulkan_render_targets.h"

#include "vulkan_context.h"
#include "vulkan_pipeline_state.h"
#include "vulkan_present_target.h"
#include "vulkan_swap_chain.h"

#include <array>
#include <stdexcept>

namespace lorvane {

bool VulkanRenderTargets::PrepareRenderPass(VkFormat colorFormat, VkImageLayout finalLayout) {
    // The existing pass is reused only when all three cached inputs match. The sample count is not
    // part of this comparison; it is read from the context each time.
    if (mRenderPass != VK_NULL_HANDLE && colorFormat == mColorFormat &&
        finalLayout == mFinalLayout) {
        return false;
    }
    const VkDevice device = mContext.Device();
    // A pass that no longer fits is destroyed before the new one is made. Pipelines built against
    // it must be rebuilt, which the true return tells the caller.
    if (mRenderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device, mRenderPass, nullptr);
        mRenderPass = VK_NULL_HANDLE;
    }
    const VkSampleCountFlagBits samples = mContext.MsaaSamples();
    // At one sample the pass draws straight into the shown image: Vulkan forbids a resolve
    // from a single-sampled attachment, and there would be nothing to resolve.
    const bool multisampled = samples != VK_SAMPLE_COUNT_1_BIT;

    // The multisampled colour is only resolved, never read after the pass.
    VkAttachmentDescription colorAttachment{};
    colorAttachment.format = colorFormat;
    colorAttachment.samples = samples;
    colorAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    // At one sample this attachment is the shown image itself, so its contents are stored.
    colorAttachment.storeOp =
        multisampled ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
    colorAttachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    colorAttachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    colorAttachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // When multisampled, the image stays attachment-optimal because nothing outside the pass
    // touches it. The resolve attachment carries the caller's final layout instead.
    colorAttachment.finalLayout =
        multisampled ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : finalLayout;

    // The depth target is never read after the pass, so it is not stored.
    VkAttachmentDescription depthAttachment{};
    // This is the same query CreateFramebuffers uses for its depth image. The two must agree, or
    // the framebuffer's depth view would not match the pass.
    depthAttachment.format = mContext.FindDepthFormat();
    depthAttachment.samples = samples;
    depthAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depthAttachment.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depthAttachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    depthAttachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // An undefined initial layout with a CLEAR load discards whatever the image held, every frame.
    // That is why a freshly made depth image needs no transition.
    depthAttachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    depthAttachment.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;

    // The multisampled colour resolves into the shown image.
    VkAttachmentDescription resolveAttachment{};
    resolveAttachment.format = colorFormat;
    resolveAttachment.samples = VK_SAMPLE_COUNT_1_BIT;
    resolveAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    resolveAttachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    resolveAttachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    resolveAttachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Old contents of the shown image are not kept. A DONT_CARE load is enough because the resolve
    // overwrites the whole render area, which BeginPass sets to the full extent.
    resolveAttachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    resolveAttachment.finalLayout = finalLayout;

    // These indexes match the attachments array below and the view order in CreateFramebuffers.
    VkAttachmentReference colorRef{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference depthRef{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkAttachmentReference resolveRef{2, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};

    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colorRef;
    subpass.pDepthStencilAttachment = &depthRef;
    // With no resolve, attachmentCount 2 below also leaves attachment 2 out of the pass entirely.
    subpass.pResolveAttachments = multisampled ? &resolveRef : nullptr;

    // The attachments' layout transitions and writes wait for the colour-output and early-fragment
    // stages of earlier work. EndFrame waits on the image-available semaphore at colour output, so
    // this chains the transition behind the acquire of the shown image.
    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    dependency.srcStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    // Zero is used because nothing written before the pass needs making visible: both attachments
    // start undefined and are cleared.
    dependency.srcAccessMask = 0;
    dependency.dstStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    dependency.dstAccessMask =
        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    // The shown image may be copied out right after the pass (own images, frame capture).
    VkSubpassDependency toCopy{};
    toCopy.srcSubpass = 0;
    toCopy.dstSubpass = VK_SUBPASS_EXTERNAL;
    // Colour written in the pass is made visible to transfer reads recorded after it in the same
    // command buffer, such as the capture copy in EndFrame.
    toCopy.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    toCopy.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    toCopy.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    toCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    const std::array<VkSubpassDependency, 2> dependencies{dependency, toCopy};

    const std::array<VkAttachmentDescription, 3> attachments{colorAttachment, depthAttachment,
                                                             resolveAttachment};
    VkRenderPassCreateInfo renderPassInfo{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    // The array always holds three descriptions; the count trims the resolve one away. At 1 sample
    // the count is 2 (colour and depth); at 4 samples it is 3.
    renderPassInfo.attachmentCount = multisampled ? 3 : 2;
    renderPassInfo.pAttachments = attachments.data();
    renderPassInfo.subpassCount = 1;
    renderPassInfo.pSubpasses = &subpass;
    renderPassInfo.dependencyCount = static_cast<uint32_t>(dependencies.size());
    renderPassInfo.pDependencies = dependencies.data();
    if (vkCreateRenderPass(device, &renderPassInfo, nullptr, &mRenderPass) != VK_SUCCESS) {
        throw std::runtime_error("failed to create render pass!");
    }
    // The key is recorded only once the pass exists. A later call with the same format and layout
    // then returns false and keeps this pass.
    mColorFormat = colorFormat;
    mFinalLayout = finalLayout;
    return true;
}

// PrepareRenderPass must have run first, because every framebuffer is made against mRenderPass.
// New framebuffers are appended, so DestroyFramebuffers must run before a second call.
void VulkanRenderTargets::CreateFramebuffers(const VulkanPresentTarget& target) {
    const VkDevice device = mContext.Device();
    const VkSampleCountFlagBits samples = mContext.MsaaSamples();
    const bool multisampled = samples != VK_SAMPLE_COUNT_1_BIT;
    // BeginPass uses this cached extent for the render area, the viewport and the scissor.
    mExtent = target.Extent();
    if (multisampled) {
        // Transient: the multisampled colour only lives within the pass before it is resolved.
        mColorImage =
            mMemory.CreateImage(VulkanMemory::Image2D(mExtent, 1, samples, target.Format(),
                                                      VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT |
                                                          VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT),
                                VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        // The view has one mip level and takes the target's format, which is the one
        // PrepareRenderPass was given by the renderer.
        mColorView = CreateImageView(device, mColorImage.image, target.Format(),
                                     VK_IMAGE_ASPECT_COLOR_BIT, 1);
    }
    const VkFormat depthFormat = mContext.FindDepthFormat();
    mDepthImage =
        mMemory.CreateImage(VulkanMemory::Image2D(mExtent, 1, samples, depthFormat,
                                                  VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT),
                            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // The render pass takes the image from the undefined layout; no transition is needed.
    mDepthView =
        CreateImageView(device, mDepthImage.image, depthFormat, VK_IMAGE_ASPECT_DEPTH_BIT, 1);

    // There is one framebuffer per target image, and BeginPass picks among them with the acquired
    // image index.
    for (size_t i = 0; i < target.ImageCount(); ++i) {
        // One colour and one depth target serve every shown image.
        const std::array<VkImageView, 3> attachments =
            multisampled ? std::array<VkImageView, 3>{mColorView, mDepthView, target.View(i)}
                         : std::array<VkImageView, 3>{target.View(i), mDepthView, VK_NULL_HANDLE};
        VkFramebufferCreateInfo framebufferInfo{VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO};
        framebufferInfo.renderPass = mRenderPass;
        framebufferInfo.attachmentCount = multisampled ? 3 : 2;
        framebufferInfo.pAttachments = attachments.data();
        framebufferInfo.width = mExtent.width;
        framebufferInfo.height = mExtent.height;
        framebufferInfo.layers = 1;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        if (vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffer) != VK_SUCCESS) {
            throw std::runtime_error("failed to create framebuffer!");
        }
        mFramebuffers.push_back(framebuffer);
    }
}

// `index` must be below FramebufferCount; operator[] does not check the bound. Clear value 0 is
// for colour and 1 is for depth.
void VulkanRenderTargets::BeginPass(VkCommandBuffer commandBuffer, size_t index,
                                    const VkClearColorValue& clearColor) const {
    // The resolve attachment is not cleared.
    std::array<VkClearValue, 2> clearValues{};
    clearValues[0].color = clearColor;
    clearValues[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo passInfo{VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO};
    passInfo.renderPass = mRenderPass;
    passInfo.framebuffer = mFramebuffers[index];
    passInfo.renderArea.offset = {0, 0};
    passInfo.renderArea.extent = mExtent;
    passInfo.clearValueCount = static_cast<uint32_t>(clearValues.size());
    passInfo.pClearValues = clearValues.data();
    vkCmdBeginRenderPass(commandBuffer, &passInfo, VK_SUBPASS_CONTENTS_INLINE);
    const VkViewport viewport = VulkanPipelineState::Viewport(mExtent);
    const VkRect2D scissor = VulkanPipelineState::Scissor(mExtent);
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
}

// A half-built or empty set can come through here: views are destroyed only when they exist, and
// handles are reset, so a repeat call frees nothing twice.
void VulkanRenderTargets::DestroyFramebuffers() {
    const VkDevice device = mContext.Device();
    for (VkFramebuffer framebuffer : mFramebuffers) {
        vkDestroyFramebuffer(device, framebuffer, nullptr);
    }
    mFramebuffers.clear();
    if (mColorView != VK_NULL_HANDLE) {
        vkDestroyImageView(device, mColorView, nullptr);
        mColorView = VK_NULL_HANDLE;
    }
    if (mDepthView != VK_NULL_HANDLE) {
        vkDestroyImageView(device, mDepthView, nullptr);
        mDepthView = VK_NULL_HANDLE;
    }
    mMemory.Destroy(mColorImage);
    mMemory.Destroy(mDepthImage);
}

// Framebuffers go first, since they were made against the render pass.
void VulkanRenderTargets::Destroy() {
    DestroyFramebuffers();
    if (mRenderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(mContext.Device(), mRenderPass, nullptr);
        mRenderPass = VK_NULL_HANDLE;
    }
}

} // namespace lorvane
