/*
 * Drives the window's Vulkan rendering. InitializeRenderer brings up the context and its services
 * in dependency order, then builds the present target, render pass and framebuffers. Each frame
 * runs BeginFrame (wait for a slot, acquire an image, begin the command buffer), one or more
 * passes, and EndFrame (record the capture copy, submit, present). When an image goes out of date
 * or the window is resized, the window targets are rebuilt. Observers hear before and after a
 * rebuild, and render-pass clients hear when a new pass replaces the old. The rest hands out
 * per-drawable backend objects, samplers and one-shot upload helpers, and defers destruction until
 * frames in flight finish.
 */
#include "vulkan_renderer.h"

#include "i_application.h"
#include "i_renderer_observer.h"
#include "i_window_system.h"
#include "image_data.h"
#include "material.h"
#include "shared_memory_presenter.h"
#include "vulkan_check.h"
#include "vulkan_material_resources.h"
#include "vulkan_mesh_resources.h"
#include "vulkan_offscreen_target.h"
#include "vulkan_render_resources.h"
#include "vulkan_selection.h"
#include "vulkan_shared_memory_target.h"
#include "vulkan_swap_chain.h"
#include "vulkan_texture_resources.h"

#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace lorvane {

namespace {

// The window system's handle is taken as a GLFW window, and every GLFW call in this file relies on
// that.
GLFWwindow* NativeWindow(IWindowSystem& windowSystem) {
    return static_cast<GLFWwindow*>(windowSystem.GetNativeHandle());
}

} // namespace

VulkanRenderer::VulkanRenderer(IWindowSystem& windowSystem) : mWindowSystem(windowSystem) {}

VulkanRenderer::~VulkanRenderer() = default;

// The order of calls matters. Memory needs the device; uniforms need memory and frames; shared
// sets need descriptors, uniforms and frames; the 2D batcher needs all of those. Window targets
// come last because the render pass they make is the one pipelines are built against.
void VulkanRenderer::InitializeRenderer() {
    const ScreenSettings screen = mWindowSystem.GetApplication().GetScreenSettings();
    // This must be read before BuildWindowTargets, which passes it to the surface-format choice.
    bGammaCorrect = screen.gammaCorrect;
    ContextSettings settings;
    settings.applicationName = screen.name;
    settings.msaaSamples = screen.msaaSamples;
    settings.anisotropy = screen.anisotropy;
    mContext.Initialize(NativeWindow(mWindowSystem), settings);

    const VkDevice device = mContext.Device();
    mMemory.Initialize(mContext.PhysicalDevice(), device);
    // One-shot work waits the queue idle, which finishes every frame submitted so far.
    mTransfer.Initialize(mContext, [this] { mFrames.AllFinished(); });
    mFrames.Initialize(device, *mContext.QueueFamilies().graphicsFamily);
    mSamplers.Initialize(device);
    mPipelines.Initialize(device, mContext.MsaaSamples());
    mDescriptors.Initialize(device);
    // Passing the device's minimum uniform-buffer offset alignment lets the uniform ring hand out
    // dynamic offsets the device accepts.
    mUniforms.Initialize(mMemory, mFrames,
                         mContext.Properties().limits.minUniformBufferOffsetAlignment);
    mSharedSets.Initialize(device, mDescriptors, mUniforms, mFrames);
    mBatch2D.Initialize(mMemory, mFrames, mUniforms, mSharedSets, screen.autoBatch);
    mCapture.Initialize(mMemory);
    BuildWindowTargets();
}

// ---- The window's images ----

void VulkanRenderer::BuildWindowTargets() {
    const SwapChainSupportDetails support = mContext.QuerySwapChainSupport();
    const VkSurfaceFormatKHR format =
        VulkanSelection::ChooseSwapSurfaceFormat(support.formats, bGammaCorrect);
    // The surface gives its size; where it leaves that to us, the framebuffer's size counts.
    int width = 0;
    int height = 0;
    // A width of UINT32_MAX is Vulkan's sign that the surface leaves the size to the swap chain.
    // Only then is the framebuffer's pixel size queried; otherwise width and height stay 0 when
    // passed on.
    if (support.capabilities.currentExtent.width == UINT32_MAX) {
        glfwGetFramebufferSize(NativeWindow(mWindowSystem), &width, &height);
    }
    const VkExtent2D extent =
        VulkanSelection::ChooseSwapExtent(support.capabilities, width, height);

    // The present path is chosen once, at start-up; rebuilds keep it.
    if (!mTarget) {
        // A software device's own X11 presentation sends every frame over the X socket when
        // the server lacks DRI3; shared memory is the way GL programs take there.
        if (mContext.IsCpuDevice() && VulkanSharedMemoryTarget::Fits(format.format) &&
            VulkanSelection::SwitchedOn(std::getenv("LORVANE_SHARED_MEMORY_PRESENT"))) {
            // If Open fails, mTarget stays empty and the swap chain below is made instead.
            if (auto presenter = VulkanSharedMemoryTarget::Open(NativeWindow(mWindowSystem))) {
                mTarget = std::make_unique<VulkanSharedMemoryTarget>(
                    mContext.Device(), mMemory, mContext.HostImport(), std::move(presenter));
                // bSharedMemory records which kind of target mTarget holds. The static_casts to
                // VulkanSharedMemoryTarget elsewhere depend on it being true only in this case.
                bSharedMemory = true;
            }
        }
        if (!mTarget) {
            mTarget = std::make_unique<VulkanSwapChain>(mContext);
        }
    }
    // If the swap chain fails to create, what was partly made is destroyed and the error is
    // rethrown. If the shared-memory target fails, a fresh swap chain is tried once, and a second
    // failure propagates.
    try {
        mTarget->Create(format, extent);
    } catch (const std::runtime_error&) {
        if (!bSharedMemory) {
            mTarget->Destroy();
            throw;
        }
        // A server that cannot attach our memory still takes frames through the driver.
        mTarget = std::make_unique<VulkanSwapChain>(mContext);
        bSharedMemory = false;
        mTarget->Create(format, extent);
    }

    // The pass takes the target's own final layout, so it ends in whatever layout that present
    // path needs next.
    if (mRenderTargets.PrepareRenderPass(mTarget->Format(), mTarget->FinalLayout())) {
        // A different render pass: pipelines made for the old one are rebuilt. A resize keeps
        // the format and present path, so it never comes here.
        for (IRenderPassClient* client : mRenderPassClients) {
            client->OnRenderPassChanged();
        }
    }
    // Framebuffers are built only after the pass is settled, because they are made against it.
    mRenderTargets.CreateFramebuffers(*mTarget);
    // No image of the new target has been presented yet, so capture has nothing to read until a
    // frame is drawn into it.
    mPresentedImage = kNoImage;
}

// Only window-sized resources are freed here. The render pass stays, for BuildWindowTargets to
// keep or replace.
void VulkanRenderer::DestroyWindowTargets() {
    mRenderTargets.DestroyFramebuffers();
    if (mTarget) {
        mTarget->Destroy();
    }
    mCapture.Invalidate();
    mPresentedImage = kNoImage;
}

void VulkanRenderer::RebuildWindowTargets() {
    // A minimised window has no framebuffer: wait, handling events, until it is restored.
    if (!mWindowSystem.WaitWhileMinimized()) {
        return; // closed while minimised: the loop ends, nothing is rebuilt
    }
    // The device is idled before anything is torn down, so no frame in flight still uses the old
    // framebuffers or images. Observers release their own size-dependent resources after this
    // wait, and rebuild once the new targets exist.
    ThrowIfFailed(vkDeviceWaitIdle(mContext.Device()), "failed to wait for the device!");
    mFrames.AllFinished();
    // The index loop re-reads the size each step, so an observer added during a callback does not
    // invalidate it the way an iterator would.
    for (size_t i = 0; i < mObservers.size(); ++i) {
        mObservers[i]->OnRenderResourcesRelease();
    }
    DestroyWindowTargets();
    BuildWindowTargets();
    for (size_t i = 0; i < mObservers.size(); ++i) {
        mObservers[i]->OnRenderResourcesRebuild();
    }
}

VkExtent2D VulkanRenderer::GetSwapChainExtent() const {
    // Before a target exists, these getters return a zero extent, an undefined format and a count
    // of 0.
    return mTarget ? mTarget->Extent() : VkExtent2D{0, 0};
}

VkFormat VulkanRenderer::GetSwapChainImageFormat() const {
    return mTarget ? mTarget->Format() : VK_FORMAT_UNDEFINED;
}

size_t VulkanRenderer::GetSwapChainImageCount() const {
    return mTarget ? mTarget->ImageCount() : 0;
}

// ---- Frame loop ----

bool VulkanRenderer::BeginFrame() {
    mFrames.WaitForSlot();
    // On an out-of-date acquire the frame is skipped: the caller gets false and must record
    // nothing, as DrawFrame shows.
    if (mTarget->Acquire(mFrames.Slot(), mFrames.ImageAvailable(), mImageIndex) ==
        VulkanPresentTarget::Status::OutOfDate) {
        // The fence is still signalled and the slot does not advance.
        RebuildWindowTargets();
        return false;
    }
    // Reset only now: after an out-of-date acquire nothing would signal the fence again.
    mFrames.BeginRecording();
    // The uniform ring and the 2D batcher learn the slot before any draw records into it.
    mUniforms.BeginFrame(mFrames.Slot());
    mBatch2D.BeginFrame(mFrames.Slot());
    // Begun here so passes into render targets can be recorded before the window's.
    BeginCommandBuffer();
    return true;
}

void VulkanRenderer::BeginCommandBuffer() {
    VkCommandBufferBeginInfo beginInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    ThrowIfFailed(vkBeginCommandBuffer(mFrames.CommandBuffer(), &beginInfo),
                  "failed to begin recording command buffer!");
}

void VulkanRenderer::BeginRenderPass() {
    // Opaque black.
    mRenderTargets.BeginPass(GetCurrentCommandBuffer(), mImageIndex, {{0.0f, 0.0f, 0.0f, 1.0f}});
}

void VulkanRenderer::EndRenderPass() {
    vkCmdEndRenderPass(GetCurrentCommandBuffer());
}

// Whoever asks for the command buffer gets pending 2D batch draws recorded first. Commands
// recorded afterwards therefore keep their order relative to the batched quads.
VkCommandBuffer VulkanRenderer::GetCurrentCommandBuffer() {
    const VkCommandBuffer commandBuffer = mFrames.CommandBuffer();
    mBatch2D.Flush(commandBuffer);
    return commandBuffer;
}

std::vector<VkCommandBuffer> VulkanRenderer::GetComandBuffers() {
    // This call is made only for its flush, before the list of buffers is returned.
    GetCurrentCommandBuffer();
    return mFrames.CommandBuffers();
}

void VulkanRenderer::EndFrame() {
    const VkCommandBuffer commandBuffer = mFrames.CommandBuffer();
    const size_t slot = mFrames.Slot();
    // Target-specific commands follow the last pass and come before the capture copy.
    mTarget->RecordAfterPass(commandBuffer, mImageIndex);
    // A copy is recorded only when the target has no host-side pixels for this image and its
    // images can be a transfer source.
    if (mTarget->FramePixels(mImageIndex) == nullptr && mTarget->IsReadable()) {
        mCapture.RecordCopy(commandBuffer, slot, mTarget->Image(mImageIndex),
                            mTarget->FinalLayout(), mTarget->Extent());
    }
    ThrowIfFailed(vkEndCommandBuffer(commandBuffer), "failed to record command buffer!");

    // Images of our own are neither acquired nor presented through the swap chain, so they
    // take no semaphores.
    const bool semaphores = mTarget->UsesSemaphores();
    const VkSemaphore imageAvailable = mFrames.ImageAvailable();
    const VkSemaphore renderFinished = mFrames.RenderFinished();
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submitInfo{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submitInfo.commandBufferCount = 1;
    submitInfo.pCommandBuffers = &commandBuffer;
    // Without semaphores the submit waits on nothing, and the fence alone marks when the slot's
    // work is done.
    if (semaphores) {
        submitInfo.waitSemaphoreCount = 1;
        submitInfo.pWaitSemaphores = &imageAvailable;
        submitInfo.pWaitDstStageMask = &waitStage;
        submitInfo.signalSemaphoreCount = 1;
        submitInfo.pSignalSemaphores = &renderFinished;
    }
    const VkFence fence = mFrames.Fence();
    ThrowIfFailed(vkQueueSubmit(mContext.GraphicsQueue(), 1, &submitInfo, fence),
                  "failed to submit draw command buffer!");
    mFrames.Submitted();

    const VulkanPresentTarget::Status status = mTarget->Present(renderFinished, fence, mImageIndex);
    // After an out-of-date present, the previously presented image and slot remain the capture
    // source.
    if (status != VulkanPresentTarget::Status::OutOfDate) {
        mPresentedImage = mImageIndex;
        mPresentedSlot = slot;
    }
    // Any status other than Ready, or a resize the window system flagged, triggers a rebuild right
    // after presenting. The flag is reset first, so the same resize does not cause a second
    // rebuild next frame.
    if (status != VulkanPresentTarget::Status::Ready || mWindowSystem.IsFramebufferResized()) {
        mWindowSystem.ResetFramebufferResizedFlag();
        RebuildWindowTargets();
    }
}

// Draws a frame with an empty pass: the image is cleared to opaque black and presented.
void VulkanRenderer::DrawFrame() {
    if (!BeginFrame()) {
        return;
    }
    BeginRenderPass();
    EndRenderPass();
    EndFrame();
}

void VulkanRenderer::WaitIdle() {
    // Before initialisation or after shutdown there is no device, and there is nothing to wait
    // for.
    if (mContext.Device() != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(mContext.Device());
        mFrames.AllFinished();
        if (bSharedMemory && mTarget) {
            // The device wait does not cover the shared-memory target's own presents, so they are
            // finished explicitly.
            static_cast<VulkanSharedMemoryTarget&>(*mTarget).FinishPresents();
        }
    }
}

// ---- Capture ----

bool VulkanRenderer::PrepareCapture() {
    // The return value says whether CaptureFrame can read a frame now, and the call also arms
    // copying so later frames carry one. An unreadable target returns true, sending the caller
    // straight to CaptureFrame, which throws the reason. Example: the first call after start-up
    // finds mPresentedImage at kNoImage, returns false and arms; after one more frame it returns
    // true.
    if (!mTarget || !mTarget->IsReadable()) {
        return true; // CaptureFrame says why it cannot
    }
    const bool ready =
        mPresentedImage != kNoImage &&
        (mTarget->FramePixels(mPresentedImage) != nullptr || mCapture.HasCopy(mPresentedSlot));
    mCapture.Arm();
    return ready;
}

ImageData VulkanRenderer::CaptureFrame() {
    if (!mTarget || !mTarget->IsReadable()) {
        throw std::runtime_error(
            "cannot capture the frame: the surface does not allow swap-chain images as a transfer "
            "source (VK_IMAGE_USAGE_TRANSFER_SRC_BIT); render into an image of your own and read "
            "that back instead");
    }
    // From the first request on, frames carry the copy a capture reads.
    mCapture.Arm();
    if (mPresentedImage == kNoImage) {
        throw std::runtime_error(
            "cannot capture the frame: no frame has been presented since the swap chain was "
            "built; draw a frame first");
    }
    std::array<size_t, 3> order{};
    // Here ChannelOrder serves as the format check; ToImage receives the format itself.
    if (!VulkanCapture::ChannelOrder(mTarget->Format(), order)) {
        throw std::runtime_error("cannot capture the frame: swap-chain format " +
                                 std::to_string(mTarget->Format()) + " is not 8-bit RGBA or BGRA");
    }
    // Pixels come from the target's host memory when it has them, otherwise from the copy recorded
    // in the presented frame's slot.
    const uint8_t* pixels = mTarget->FramePixels(mPresentedImage);
    if (pixels == nullptr) {
        if (!mCapture.HasCopy(mPresentedSlot)) {
            throw std::runtime_error(
                "cannot capture the frame: the last frame was drawn before a capture was asked "
                "for; frames keep a copy from now on, so draw a frame and capture again");
        }
        pixels = mCapture.Pixels(mPresentedSlot);
    }
    // The copy was recorded in that frame: its fence says it is complete.
    const VkFence fence = mFrames.FenceOf(mPresentedSlot);
    // The pointer is chosen before the wait, but it is read only after. UINT64_MAX means the wait
    // has no timeout.
    ThrowIfFailed(vkWaitForFences(mContext.Device(), 1, &fence, VK_TRUE, UINT64_MAX),
                  "cannot capture the frame: waiting for the device failed!");
    return VulkanCapture::ToImage(pixels, mTarget->Extent(), mTarget->Format());
}

bool VulkanRenderer::CopiesFramesIntoSharedMemory() const {
    // The && short-circuits, so the cast is reached only while bSharedMemory is true, which is
    // only when mTarget is a VulkanSharedMemoryTarget.
    return bSharedMemory &&
           static_cast<const VulkanSharedMemoryTarget&>(*mTarget).CopiesIntoSharedMemory();
}

bool VulkanRenderer::RendersFramesIntoSharedMemory() const {
    return bSharedMemory &&
           static_cast<const VulkanSharedMemoryTarget&>(*mTarget).RendersIntoSharedMemory();
}

bool VulkanRenderer::CanRenderIntoHostMemory() const {
    return CanImportHostMemory() && mTarget &&
           mContext.HostImport().BindsLinearAttachment(mTarget->Format());
}

std::string VulkanRenderer::DescribePresentation() const {
    return bSharedMemory ? "X11 shared memory (software device, no DRI3)" : "the Vulkan swap chain";
}

// ---- Shutdown and observers ----

void VulkanRenderer::ShutdownRenderer() {
    // Shutdown runs roughly in reverse of initialisation: users of memory and descriptors before
    // them, render targets before the present target, and memory last. The context is shut down
    // even when no device was made.
    if (mContext.Device() != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(mContext.Device());
        // Runs what was deferred while frames were in flight.
        mFrames.Shutdown();
        mCapture.Shutdown();
        mBatch2D.Shutdown();
        mUniforms.Shutdown();
        mSharedSets.Shutdown();
        mDescriptors.Shutdown();
        mRenderTargets.Destroy();
        mTarget.reset();
        mSamplers.Shutdown();
        mTransfer.Shutdown();
        mMemory.Shutdown();
    }
    mContext.Shutdown();
    // Resetting this means a capture after shutdown reports that nothing was presented.
    mPresentedImage = kNoImage;
}

void VulkanRenderer::RegisterObserver(IRendererObserver* observer) {
    // Duplicate registrations are ignored, so each observer is notified once per event.
    // Unregistering removes every copy.
    if (std::find(mObservers.begin(), mObservers.end(), observer) == mObservers.end()) {
        mObservers.push_back(observer);
    }
}

void VulkanRenderer::UnregisterObserver(IRendererObserver* observer) {
    mObservers.erase(std::remove(mObservers.begin(), mObservers.end(), observer), mObservers.end());
}

void VulkanRenderer::RegisterRenderPassClient(IRenderPassClient* client) {
    if (std::find(mRenderPassClients.begin(), mRenderPassClients.end(), client) ==
        mRenderPassClients.end()) {
        mRenderPassClients.push_back(client);
    }
}

void VulkanRenderer::UnregisterRenderPassClient(IRenderPassClient* client) {
    mRenderPassClients.erase(
        std::remove(mRenderPassClients.begin(), mRenderPassClients.end(), client),
        mRenderPassClients.end());
}

// Backends build through the renderer; providing one does not change the renderer.
IRenderResources* VulkanRenderer::ProvideRenderResources() const {
    // The renderer keeps no pointer to the new object, so whoever receives it must release it.
    return new VulkanRenderResources(const_cast<VulkanRenderer*>(this));
}

IRenderTargetResources* VulkanRenderer::ProvideRenderTargetResources() const {
    return new VulkanOffscreenTarget(const_cast<VulkanRenderer*>(this));
}

ITextureRenderResources* VulkanRenderer::ProvideTextureRenderResources() const {
    return new VulkanTextureResources(const_cast<VulkanRenderer*>(this));
}

IMaterialRenderResources* VulkanRenderer::ProvideMaterialRenderResources() const {
    return new VulkanMaterialResources(const_cast<VulkanRenderer*>(this));
}

IMeshRenderResources* VulkanRenderer::ProvideMeshRenderResources() const {
    return new VulkanMeshResources(const_cast<VulkanRenderer*>(this));
}

void VulkanRenderer::Defer(std::function<void()> destroy) {
    // Without a device nothing is in flight, and the function is dropped without being run.
    if (mContext.Device() == VK_NULL_HANDLE) {
        return;
    }
    mFrames.Defer(std::move(destroy));
}

void VulkanRenderer::DestroyLater(VulkanBuffer& buffer) {
    // Without a device, the buffer record is only reset; nothing is freed.
    if (mContext.Device() == VK_NULL_HANDLE) {
        buffer = VulkanBuffer{};
        return;
    }
    mFrames.DestroyLater(mMemory, buffer);
}

VkSampler VulkanRenderer::GetTextureSampler() {
    SamplerState state;
    // This sampler uses anisotropic filtering at the context's maximum. Every other field keeps
    // SamplerState's defaults, which GetSpriteSampler uses unchanged.
    state.maxAnisotropy = mContext.MaxAnisotropy();
    return mSamplers.Get(state);
}

VkSampler VulkanRenderer::GetSpriteSampler() {
    return mSamplers.Get(SamplerState{});
}

VkSampler VulkanRenderer::GetNearestSampler() {
    SamplerState state;
    state.filter = VK_FILTER_NEAREST;
    state.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Smaller mip levels are averages of texels, which nearest sampling must not show.
    state.maxLod = 0.0f;
    return mSamplers.Get(state);
}

// ---- Services for callers outside the engine's resources ----

void VulkanRenderer::CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage,
                                  VkMemoryPropertyFlags properties, VkBuffer& buffer,
                                  VkDeviceMemory& bufferMemory) {
    // The buffer gets its own dedicated allocation, bound at offset 0 and owned by one queue
    // family. On any failure, both output handles are left null.
    const VkDevice device = mContext.Device();
    VkBufferCreateInfo bufferInfo{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    bufferInfo.size = size;
    bufferInfo.usage = usage;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ThrowIfFailed(vkCreateBuffer(device, &bufferInfo, nullptr, &buffer),
                  "failed to create vertex buffer!");

    // Clearing the handle first means the catch block frees VK_NULL_HANDLE when the allocation
    // itself threw. vkFreeMemory accepts a null handle.
    bufferMemory = VK_NULL_HANDLE;
    try {
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(device, buffer, &requirements);
        bufferMemory = mMemory.AllocateDedicated(requirements, properties,
                                                 "failed to allocate vertex buffer memory!");
        ThrowIfFailed(vkBindBufferMemory(device, buffer, bufferMemory, 0),
                      "failed to bind buffer memory!");
    } catch (...) {
        // The caller gets no handle to release, so nothing half-made may outlive us.
        vkDestroyBuffer(device, buffer, nullptr);
        vkFreeMemory(device, bufferMemory, nullptr);
        buffer = VK_NULL_HANDLE;
        bufferMemory = VK_NULL_HANDLE;
        throw;
    }
}

uint32_t VulkanRenderer::FindMemoryType(uint32_t typeFilter, VkMemoryPropertyFlags properties) {
    return mMemory.FindMemoryType(typeFilter, properties);
}

void VulkanRenderer::CopyBuffer(VkBuffer srcBuffer, VkBuffer dstBuffer, VkDeviceSize size) {
    mTransfer.CopyBuffer(srcBuffer, dstBuffer, size);
}

void VulkanRenderer::TransitionImageLayout(VkImage image, VkFormat format, VkImageLayout oldLayout,
                                           VkImageLayout newLayout, uint32_t mipmapLevels) {
    mTransfer.TransitionImageLayout(image, format, oldLayout, newLayout, mipmapLevels);
}

void VulkanRenderer::CopyBufferToImage(VkBuffer buffer, VkImage image, uint32_t width,
                                       uint32_t height) {
    mTransfer.CopyBufferToImage(buffer, image, width, height);
}

void VulkanRenderer::GenerateMipmaps(VkImage image, VkFormat imageFormat, int32_t texWidth,
                                     int32_t texHeight, uint32_t mipLevels) {
    mTransfer.GenerateMipmaps(image, imageFormat, texWidth, texHeight, mipLevels);
}

bool VulkanRenderer::LooksLikeSpirv(const std::vector<char>& code) {
    return VulkanPipelines::LooksLikeSpirv(code);
}

void VulkanRenderer::CreateVulkanImage(uint32_t width, uint32_t height, uint32_t mipmapLevels,
                                       VkSampleCountFlagBits numSamples, VkFormat format,
                                       VkImageTiling tiling, VkImageUsageFlags usage,
                                       VkMemoryPropertyFlags properties, VkImage& image,
                                       VkDeviceMemory& imageMemory) {
    const VkDevice device = mContext.Device();
    VkImageCreateInfo imageInfo =
        VulkanMemory::Image2D({width, height}, mipmapLevels, numSamples, format, usage);
    // Tiling is set after Image2D fills in the rest. The failure path mirrors CreateBuffer.
    imageInfo.tiling = tiling;
    ThrowIfFailed(vkCreateImage(device, &imageInfo, nullptr, &image), "failed to create image!");
    imageMemory = VK_NULL_HANDLE;
    try {
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device, image, &requirements);
        imageMemory =
            mMemory.AllocateDedicated(requirements, properties, "failed to allocate image memory!");
        ThrowIfFailed(vkBindImageMemory(device, image, imageMemory, 0),
                      "failed to bind image memory!");
    } catch (...) {
        vkDestroyImage(device, image, nullptr);
        vkFreeMemory(device, imageMemory, nullptr);
        image = VK_NULL_HANDLE;
        imageMemory = VK_NULL_HANDLE;
        throw;
    }
}

VkImageView VulkanRenderer::CreateImageView(VkImage image, VkFormat format,
                                            VkImageAspectFlags aspectFlags, uint32_t mipmapLevels) {
    return lorvane::CreateImageView(mContext.Device(), image, format, aspectFlags, mipmapLevels);
}

void VulkanRenderer::SetLighting(const Lighting& lighting) {
    mLighting.Set(lighting);
}

uint32_t VulkanRenderer::LightingOffset() {
    // The frame being recorded will be submitted as the serial after the last one submitted, so
    // that serial is passed.
    return mLighting.Offset(mUniforms, mFrames.Slot(), mFrames.SubmittedSerial() + 1);
}

VkDescriptorSetLayout VulkanRenderer::CreateDescriptorSetLayout(Material* material) {
    return mPipelines.CreateDescriptorSetLayout(*material);
}

std::pair<VkPipelineLayout, VkPipeline> VulkanRenderer::CreateGraphicsPipeline(
    Material* material, VkDescriptorSetLayout& descriptorSetLayout,
    std::vector<char>& spvVertShaderCode, std::vector<char>& spvFragShaderCode, int pointLights) {
    // Pipelines are built against the window's current render pass. When PrepareRenderPass
    // replaces it, registered render-pass clients are told to rebuild them.
    return mPipelines.CreateGraphicsPipeline(*material, descriptorSetLayout, spvVertShaderCode,
                                             spvFragShaderCode, mRenderTargets.RenderPass(),
                                             pointLights);
}

} // namespace lorvane
