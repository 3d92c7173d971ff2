#pragma once

#include "i_renderer.h"
#include "vulkan_batch_2d.h"
#include "vulkan_capture.h"
#include "vulkan_context.h"
#include "vulkan_descriptor_sets.h"
#include "vulkan_frame_ring.h"
#include "vulkan_lighting_block.h"
#include "vulkan_memory.h"
#include "vulkan_pipelines.h"
#include "vulkan_present_target.h"
#include "vulkan_render_targets.h"
#include "vulkan_samplers.h"
#include "vulkan_transfer.h"
#include "vulkan_uniform_ring.h"

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lorvane {

class IWindowSystem;
class Material;

// Holders of GPU objects built for the window's render pass (the material pipelines): rebuilt
// when a new render pass replaces it, which a change of the window's size never causes.
class IRenderPassClient {
public:
    virtual void OnRenderPassChanged() = 0;
    virtual ~IRenderPassClient() = default;
};

// Wires the backend's rooms into the frame: the context, memory in blocks and one-shot
// transfers at the bottom; the present target (swap chain or shared-memory images), the render
// targets, pipelines, samplers and capture on them; the frame ring with its deferred
// destruction, the uniform ring and the shared descriptor pools on top. Two frames in flight.
// A window resize rebuilds only what depends on the window's size and tells the registered
// observers, release then rebuild.
class VulkanRenderer : public IRenderer {
public:
    // Stores the window system; makes no Vulkan call.
    explicit VulkanRenderer(IWindowSystem& windowSystem);
    // Destroys nothing: that is ShutdownRenderer's job.
    ~VulkanRenderer() override;

    VulkanRenderer(const VulkanRenderer&) = delete;
    VulkanRenderer& operator=(const VulkanRenderer&) = delete;

    // The window must exist. Throws std::runtime_error with the failing step's message.
    void InitializeRenderer() override;
    void DrawFrame() override;
    bool BeginFrame() override;
    void BeginRenderPass() override;
    void EndRenderPass() override;
    void EndFrame() override;
    void WaitIdle() override;
    // The last presented frame, copied inside its own frame. Throws when nothing was presented
    // since the window's images were (re)built, when the surface gave no transfer-readable
    // swap-chain images, for a format that is not 8-bit RGBA or BGRA, or, on the swap chain,
    // when that frame was recorded before any capture was asked for (frames record the copy
    // from the first request on).
    ImageData CaptureFrame() override;
    bool PrepareCapture() override;
    std::string DescribePresentation() const override;
    void SetLighting(const Lighting& lighting) override;
    // Destroys every object the renderer owns; objects never created are skipped, so it is also
    // safe after a failed InitializeRenderer or a second time.
    void ShutdownRenderer() override;
    void RegisterObserver(IRendererObserver* observer) override;
    void UnregisterObserver(IRendererObserver* observer) override;

    IRenderResources* ProvideRenderResources() const override;
    ITextureRenderResources* ProvideTextureRenderResources() const override;
    IMaterialRenderResources* ProvideMaterialRenderResources() const override;
    IMeshRenderResources* ProvideMeshRenderResources() const override;
    IRenderTargetResources* ProvideRenderTargetResources() const override;

    // The rooms, for the backend's resources.
    const VulkanContext& Context() const { return mContext; }
    VulkanMemory& Memory() { return mMemory; }
    VulkanTransfer& Transfer() { return mTransfer; }
    VulkanUniformRing& Uniforms() { return mUniforms; }
    VulkanSharedSets& SharedSets() { return mSharedSets; }
    VulkanBatch2D& Batch2D() { return mBatch2D; }
    // The scene's lighting block in the frame's uniform buffer, pushed on the frame's first use.
    uint32_t LightingOffset();
    // The point lights in effect: lit pipelines are specialised to the count.
    uint32_t PointLightCount() const { return static_cast<uint32_t>(mLighting.Block().counts.x); }
    // Runs `destroy` once no frame in flight can use what it frees; drops it when the device is
    // already gone (its objects went with it).
    void Defer(std::function<void()> destroy);
    // A buffer of the renderer's memory, destroyed as Defer destroys; the handle is reset.
    void DestroyLater(VulkanBuffer& buffer);
    void RegisterRenderPassClient(IRenderPassClient* client);
    void UnregisterRenderPassClient(IRenderPassClient* client);
    // The texture a render target's pass being recorded draws into (its name kept by the
    // caller); null between such passes. Draws refuse to sample it.
    void SetPassTexture(VkImageView view, const std::string* name) {
        mPassTexture = view;
        mPassTextureName = name;
    }
    VkImageView GetPassTexture() const { return mPassTexture; }
    const std::string& GetPassTextureName() const { return *mPassTextureName; }
    // The textures' sampler: trilinear, repeating, with the configured anisotropy.
    VkSampler GetTextureSampler();
    // The same without anisotropy, for streamed quads (sprite batches, text): they face the
    // camera, where anisotropy only changes sprites stretched away from their texture's aspect.
    VkSampler GetSpriteSampler();
    // Nearest texel of the base level, repeating: pixel art stays crisp at any scale.
    VkSampler GetNearestSampler();

    VkDevice GetLogicalDevice() const { return mContext.Device(); }
    VkPhysicalDevice GetPhysicalDevice() const { return mContext.PhysicalDevice(); }
    VkPhysicalDeviceFeatures& GetPhysDevSupportedFeatures() { return mContext.SupportedFeatures(); }
    const VkPhysicalDeviceProperties& GetPhysicalDeviceProperties() const {
        return mContext.Properties();
    }
    size_t GetCurrentFrame() const { return mFrames.Slot(); }
    // A copy of the per-slot command buffers; backends record into element GetCurrentFrame().
    // Like GetCurrentCommandBuffer, records the merged 2D draws still pending first.
    std::vector<VkCommandBuffer> GetComandBuffers();
    // The frame's command buffer, for recording into it now: merged 2D draws still pending are
    // recorded first, so painter's order holds whoever records next.
    VkCommandBuffer GetCurrentCommandBuffer();
    VkRenderPass GetRenderPass() const { return mRenderTargets.RenderPass(); }
    VkExtent2D GetSwapChainExtent() const;
    VkFormat GetSwapChainImageFormat() const;
    size_t GetSwapChainImageCount() const;
    size_t GetFramebufferCount() const { return mRenderTargets.FramebufferCount(); }
    VkSampleCountFlagBits GetMSAASamples() const { return mContext.MsaaSamples(); }
    // True when a software device shows frames in an X11 window on a server without DRI3: the
    // renderer then draws into images of its own and hands them to the X server through MIT-SHM
    // shared memory, not through the swap chain (LORVANE_SHARED_MEMORY_PRESENT=0 turns it off).
    bool PresentsThroughSharedMemory() const { return bSharedMemory; }
    // True when, on that path, the device imports the shared memory and each frame is copied
    // straight into it (one copy less per frame).
    bool CopiesFramesIntoSharedMemory() const;
    // True when, beyond that, the pass renders straight into the shared memory (no copy).
    bool RendersFramesIntoSharedMemory() const;
    // Whether the device offers importing host memory at all.
    bool CanImportHostMemory() const { return mContext.HostImport().alignment > 0; }
    // Whether the device binds linear colour attachments of the window's format to imported
    // host memory.
    bool CanRenderIntoHostMemory() const;
    // False when the configuration asked for "gammaCorrect": false (read at start-up): the
    // swap chain is then B8G8R8A8_UNORM and textures are R8G8B8A8_UNORM.
    bool IsGammaCorrect() const { return bGammaCorrect; }
    // Whether the validation layer and the debug messenger are in use (decided at start-up).
    bool IsValidationEnabled() const { return mContext.IsValidationEnabled(); }
    VkQueue GetGraphicsQueue() const { return mContext.GraphicsQueue(); }
    // A pool for one-time command buffers of the graphics queue.
    VkCommandPool GetCommandPool() const { return mTransfer.CommandPool(); }

    // Synchronous GPU services for callers outside the engine's resources.

    // A buffer with a dedicated allocation bound at offset 0, which the caller frees with
    // vkDestroyBuffer and vkFreeMemory. Throws "failed to create vertex buffer!" or "failed to
    // allocate vertex buffer memory!" (for every kind of buffer); nothing is left behind when it
    // throws.
    void CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties,
                      VkBuffer& buffer, VkDeviceMemory& bufferMemory);
    uint32_t FindMemoryType(uint32_t typeFilter, VkMemoryPropertyFlags properties);
    void CopyBuffer(VkBuffer srcBuffer, VkBuffer dstBuffer, VkDeviceSize size);
    void TransitionImageLayout(VkImage image, VkFormat format, VkImageLayout oldLayout,
                               VkImageLayout newLayout, uint32_t mipmapLevels);
    void CopyBufferToImage(VkBuffer buffer, VkImage image, uint32_t width, uint32_t height);
    void GenerateMipmaps(VkImage image, VkFormat imageFormat, int32_t texWidth, int32_t texHeight,
                         uint32_t mipLevels);
    // Whole 32-bit words opening with the SPIR-V header and magic number.
    static bool LooksLikeSpirv(const std::vector<char>& code);
    // A 2D image with a dedicated allocation, freed by the caller; nothing is left behind when
    // it throws.
    void CreateVulkanImage(uint32_t width, uint32_t height, uint32_t mipmapLevels,
                           VkSampleCountFlagBits numSamples, VkFormat format, VkImageTiling tiling,
                           VkImageUsageFlags usage, VkMemoryPropertyFlags properties,
                           VkImage& image, VkDeviceMemory& imageMemory);
    VkImageView CreateImageView(VkImage image, VkFormat format, VkImageAspectFlags aspectFlags,
                                uint32_t mipmapLevels);
    // The material's set layout (set 0); the caller owns it.
    VkDescriptorSetLayout CreateDescriptorSetLayout(Material* material);
    // Pipeline layout and pipeline for the material on the window's render pass; the caller
    // owns both. See VulkanPipelines::CreateGraphicsPipeline.
    std::pair<VkPipelineLayout, VkPipeline>
    CreateGraphicsPipeline(Material* material, VkDescriptorSetLayout& descriptorSetLayout,
                           std::vector<char>& spvVertShaderCode,
                           std::vector<char>& spvFragShaderCode, int pointLights = -1);

private:
    // Builds the present target, render pass and framebuffers for the window's current size.
    void BuildWindowTargets();
    void DestroyWindowTargets();
    // A resize, or an out-of-date or suboptimal target: waits while the window is minimised,
    // then rebuilds what depends on its size. Returns without rebuilding when the window was
    // closed while minimised.
    void RebuildWindowTargets();
    void BeginCommandBuffer();

    IWindowSystem& mWindowSystem;
    VulkanContext mContext;
    VulkanMemory mMemory;
    VulkanTransfer mTransfer;
    VulkanFrameRing mFrames;
    VulkanSamplers mSamplers;
    VulkanPipelines mPipelines;
    VulkanUniformRing mUniforms;
    VulkanDescriptorAllocator mDescriptors;
    VulkanSharedSets mSharedSets;
    VulkanBatch2D mBatch2D;
    VulkanLightingBlock mLighting;
    VulkanCapture mCapture;
    VulkanRenderTargets mRenderTargets{mContext, mMemory};
    std::unique_ptr<VulkanPresentTarget> mTarget;
    std::vector<IRendererObserver*> mObservers;
    std::vector<IRenderPassClient*> mRenderPassClients;
    VkImageView mPassTexture = VK_NULL_HANDLE;
    const std::string* mPassTextureName = nullptr;
    bool bGammaCorrect = true;
    bool bSharedMemory = false;
    uint32_t mImageIndex = 0;
    // The image and slot of the last successful present; none until one is presented on the
    // current images.
    static constexpr uint32_t kNoImage = UINT32_MAX;
    uint32_t mPresentedImage = kNoImage;
    size_t mPresentedSlot = 0;
};

} // namespace lorvane
