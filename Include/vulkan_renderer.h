#pragma once

#include "i_renderer.h"
#include "vertex_declarations.h"
#include "vulkan_selection.h"

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace lorvane {

class IWindowSystem;
class Material;
class SharedMemoryPresenter;

// Sizes every per-frame array; the frame slot alternates 0, 1, 0, ...
const int MAX_FRAMES_IN_FLIGHT = 2;

// Validation is requested unless LORVANE_VALIDATION is "0", "off" or "false": then the renderer
// neither asks for the Khronos layer nor creates the debug messenger.
const bool enableValidationLayers = true;

// Renders into multisampled colour and depth targets resolved into the swap-chain image (at one
// sample straight into the swap-chain image), with two frames in flight. Swap-chain rebuilds
// are announced to the registered observers.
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
    // Copies the presented swap-chain image into a host-visible buffer. Besides the failures of
    // CreateBuffer it throws when nothing was presented since the swap chain was (re)built, when
    // the surface gave no transfer-readable swap-chain images, or for a format that is not 8-bit
    // RGBA or BGRA.
    ImageData CaptureFrame() override;
    // Destroys every object the renderer owns; objects never created are skipped, so it is also
    // safe after a failed InitializeRenderer or a second time.
    void ShutdownRenderer() override;
    void RegisterObserver(IRendererObserver* observer) override;
    void UnregisterObserver(IRendererObserver* observer) override;

    IRenderResources* ProvideRenderResources() const override;
    ITextureRenderResources* ProvideTextureRenderResources() const override;
    IMaterialRenderResources* ProvideMaterialRenderResources() const override;
    IMeshRenderResources* ProvideMeshRenderResources() const override;

    VkDevice& GetLogicalDevice() { return mLogicalDevice; }
    VkPhysicalDevice& GetPhysicalDevice() { return mPhysicalDevice; }
    VkPhysicalDeviceFeatures& GetPhysDevSupportedFeatures() { return mPhysDevSupportedFeatures; }
    const VkPhysicalDeviceProperties& GetPhysicalDeviceProperties() const {
        return mPhysicalDeviceProperties;
    }
    size_t GetCurrentFrame() const { return mCurrentFrame; }
    // A copy of the per-slot command buffers; backends record into element GetCurrentFrame().
    std::vector<VkCommandBuffer> GetComandBuffers() { return mCommandBuffers; }
    // The current slot's command buffer, without the copy GetComandBuffers makes.
    VkCommandBuffer GetCurrentCommandBuffer() const { return mCommandBuffers[mCurrentFrame]; }
    VkRenderPass GetRenderPass() const { return mRenderPass; }
    VkExtent2D GetSwapChainExtent() const { return mSwapChainExtent; }
    VkFormat GetSwapChainImageFormat() const { return mSwapChainImageFormat; }
    size_t GetSwapChainImageCount() const { return mSwapChainImages.size(); }
    size_t GetFramebufferCount() const { return mSwapChainFramebuffers.size(); }
    VkSampleCountFlagBits GetMSAASamples() const { return mMSAASamples; }
    // True when a software device shows frames in an X11 window on a server without DRI3: the
    // renderer then draws into images of its own and hands them to the X server through MIT-SHM
    // shared memory, not through the swap chain (LORVANE_SHARED_MEMORY_PRESENT=0 turns it off).
    bool PresentsThroughSharedMemory() const { return !mOwnImageMemories.empty(); }
    // False when the configuration asked for "gammaCorrect": false (read at start-up): the
    // swap chain is then B8G8R8A8_UNORM and textures are R8G8B8A8_UNORM.
    bool IsGammaCorrect() const { return bGammaCorrect; }
    // Whether the validation layer and the debug messenger are in use (decided at start-up).
    bool IsValidationEnabled() const { return bValidationEnabled; }
    VkQueue GetGraphicsQueue() const { return mGraphicsQueue; }
    // The textures' trilinear, repeating sampler without anisotropic filtering, made on first
    // use and kept until ShutdownRenderer, for streamed quads (sprite batches, text): they face
    // the camera, where anisotropy only changes sprites stretched away from their texture's
    // aspect, and on a software rasteriser it costs about a third of a sprite frame.
    // Throws "failed to create texture sampler!".
    VkSampler GetSpriteSampler();
    VkCommandPool GetCommandPool() const { return mCommandPool; }

    // Synchronous GPU services: each submits one-time commands and waits for the graphics queue.

    // Creates the buffer with a dedicated allocation bound at offset 0. Throws
    // "failed to create vertex buffer!" or "failed to allocate vertex buffer memory!" (for every
    // kind of buffer); nothing is left behind when it throws.
    void CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties,
                      VkBuffer& buffer, VkDeviceMemory& bufferMemory);
    uint32_t FindMemoryType(uint32_t typeFilter, VkMemoryPropertyFlags properties);
    void CopyBuffer(VkBuffer srcBuffer, VkBuffer dstBuffer, VkDeviceSize size);
    // Supports undefined -> transfer destination, transfer destination -> shader read and
    // undefined -> depth attachment; throws std::invalid_argument for any other pair.
    void TransitionImageLayout(VkImage image, VkFormat format, VkImageLayout oldLayout,
                               VkImageLayout newLayout, uint32_t mipmapLevels);
    // Fills mip level 0 of an image in transfer-destination layout from tightly packed pixels.
    void CopyBufferToImage(VkBuffer buffer, VkImage image, uint32_t width, uint32_t height);
    // Expects every level in transfer-destination layout with level 0 filled; leaves every level
    // in shader-read layout.
    void GenerateMipmaps(VkImage image, VkFormat imageFormat, int32_t texWidth, int32_t texHeight,
                         uint32_t mipLevels);
    // Whole 32-bit words opening with the SPIR-V header and magic number.
    static bool LooksLikeSpirv(const std::vector<char>& code);
    // A 2D image with its own memory allocation; nothing is left behind when it throws.
    void CreateVulkanImage(uint32_t width, uint32_t height, uint32_t mipmapLevels,
                           VkSampleCountFlagBits numSamples, VkFormat format, VkImageTiling tiling,
                           VkImageUsageFlags usage, VkMemoryPropertyFlags properties,
                           VkImage& image, VkDeviceMemory& imageMemory);
    VkImageView CreateImageView(VkImage image, VkFormat format, VkImageAspectFlags aspectFlags,
                                uint32_t mipmapLevels);

private:
    // Instance, device and queues.
    void CreateInstance();
    bool CheckValidationLayerSupport();
    std::vector<const char*> GetRequiredExtensions();
    void PopulateDebugMessengerCreateInfo(VkDebugUtilsMessengerCreateInfoEXT& createInfo);
    static VKAPI_ATTR VkBool32 VKAPI_CALL
    DebugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT messageSeverity,
                  VkDebugUtilsMessageTypeFlagsEXT messageType,
                  const VkDebugUtilsMessengerCallbackDataEXT* pCallbackData, void* pUserData);
    void SetupDebugMessenger();
    VkResult CreateDebugUtilsMessengerEXT(VkInstance instance,
                                          const VkDebugUtilsMessengerCreateInfoEXT* pCreateInfo,
                                          const VkAllocationCallbacks* pAllocator,
                                          VkDebugUtilsMessengerEXT* pDebugMessenger);
    void DestroyDebugUtilsMessengerEXT(VkInstance instance, VkDebugUtilsMessengerEXT debugMessenger,
                                       const VkAllocationCallbacks* pAllocator);
    void CreateSurface();
    void PickPhysicalDevice();
    bool IsDeviceSuitable(VkPhysicalDevice device);
    QueueFamilyIndices FindQueueFamilies(VkPhysicalDevice device);
    bool CheckDeviceExtensionSupport(VkPhysicalDevice device);
    SwapChainSupportDetails QuerySwapChainSupport(VkPhysicalDevice device);
    VkSampleCountFlagBits CheckMaxUsableSampleCount();
    void CreateLogicalDevice();

    // Swap chain and render targets.
    void CreateSwapChain();
    VkSurfaceFormatKHR ChooseSwapSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats);
    VkPresentModeKHR ChooseSwapPresentMode(const std::vector<VkPresentModeKHR>& presentModes);
    VkExtent2D ChooseSwapExtent(const VkSurfaceCapabilitiesKHR& capabilities);
    void CreateImageViews();
    void CreateRenderPass();
    VkFormat FindDepthFormat();
    VkFormat FindSupportedFormat(const std::vector<VkFormat>& candidates, VkImageTiling tiling,
                                 VkFormatFeatureFlags features);
    void CreateColorResources();
    void CreateDepthResources();
    void CreateFramebuffers();
    void CleanupSwapChain();
    void RecreateSwapChain();
    void CreateOwnImages(VkFormat format, VkExtent2D extent);
    // The layout the pass leaves the shown image in: present source, or transfer source for
    // the renderer's own images, which are copied out after the pass.
    VkImageLayout PresentLayout() const {
        return PresentsThroughSharedMemory() ? VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL
                                             : VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    }
    // After the pass: the finished image into its host-visible copy.
    void RecordPresentCopy(VkCommandBuffer commandBuffer, uint32_t imageIndex);
    void PresentThroughSharedMemory(uint32_t imageIndex);

    // Frame loop.
    void CreateSyncObjects();
    void RecordCommandBuffer(VkCommandBuffer commandBuffer, uint32_t imageIndex);
    // Waits for the slot's fence and acquires an image; false when the swap chain was out of
    // date and has been rebuilt instead.
    bool AcquireNextImage(uint32_t& imageIndex);
    void CmdBeginRenderPass(VkCommandBuffer commandBuffer, uint32_t imageIndex);
    // Submit, present, rebuild on out-of-date, suboptimal or resize, advance the slot.
    void SubmitAndPresent(uint32_t imageIndex);

    // Command buffers, memory and images.
    void CreateCommandPool();
    void CreateCommandBuffers();
    VkCommandBuffer BeginSingleTimeCommand();
    void EndSingleTimeCommand(VkCommandBuffer commandBuffer);
    bool HasStencilComponent(VkFormat format);

    IWindowSystem& mWindowSystem;
    size_t mCurrentFrame = 0;
    VkInstance mInstance = VK_NULL_HANDLE;
    VkSurfaceKHR mSurface = VK_NULL_HANDLE;
    const std::vector<const char*> mValidationLayers{"VK_LAYER_KHRONOS_validation"};
    bool bValidationEnabled = enableValidationLayers;
    VkDebugUtilsMessengerEXT mDebugMessenger = VK_NULL_HANDLE;
    const std::vector<const char*> mDeviceExtensions{VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    VkPhysicalDevice mPhysicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties mPhysicalDeviceProperties{};
    VkPhysicalDeviceFeatures mPhysDevSupportedFeatures{};
    VkSampleCountFlagBits mMSAASamples = VK_SAMPLE_COUNT_1_BIT;
    VkDevice mLogicalDevice = VK_NULL_HANDLE;
    VkQueue mGraphicsQueue = VK_NULL_HANDLE;
    VkQueue mPresentQueue = VK_NULL_HANDLE;
    VkSwapchainKHR mSwapChain = VK_NULL_HANDLE;
    std::vector<VkImage> mSwapChainImages;
    // The surface allowed transfer-source swap-chain images, so frames can be read back.
    bool bSwapChainReadable = false;
    // The image of the last successful present; none until one is presented on this chain.
    static constexpr uint32_t kNoImage = UINT32_MAX;
    uint32_t mPresentedImage = kNoImage;
    VkFormat mSwapChainImageFormat = VK_FORMAT_UNDEFINED;
    VkExtent2D mSwapChainExtent{0, 0};
    std::vector<VkImageView> mSwapChainImageViews;
    std::vector<VkFramebuffer> mSwapChainFramebuffers;
    VkRenderPass mRenderPass = VK_NULL_HANDLE;
    VkCommandPool mCommandPool = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> mCommandBuffers;
    uint32_t mImageIndex = 0;
    VkImage mColorImage = VK_NULL_HANDLE;
    VkDeviceMemory mColorImageMemory = VK_NULL_HANDLE;
    VkImageView mColorImageView = VK_NULL_HANDLE;
    VkImage mDepthImage = VK_NULL_HANDLE;
    VkDeviceMemory mDepthImageMemory = VK_NULL_HANDLE;
    VkImageView mDepthImageView = VK_NULL_HANDLE;
    std::vector<VkSemaphore> mImageAvailableSemaphores;
    std::vector<VkSemaphore> mRenderFinishedSemaphores;
    std::vector<VkFence> mInFlightFences;
    std::vector<VkFence> mImagesInFlight;
    std::vector<IRendererObserver*> mObservers;
    std::unique_ptr<SharedMemoryPresenter> mSharedMemoryPresenter;
    VkSampler mSpriteSampler = VK_NULL_HANDLE;
    bool bGammaCorrect = true;
    std::vector<VkDeviceMemory> mOwnImageMemories;
    std::vector<VkBuffer> mReadbackBuffers;
    std::vector<VkDeviceMemory> mReadbackMemories;
    std::vector<const uint8_t*> mReadbackPixels;

    // ---- Material pipelines ----
public:
    // The material's set layout (set 0); the caller owns it. Throws
    // "failed to create descriptor set layout!".
    VkDescriptorSetLayout CreateDescriptorSetLayout(Material* material);
    // Pipeline layout (first) and pipeline for the material on the current render pass, with the
    // current swap-chain extent as fixed viewport; the caller owns both. The code vectors are
    // complete SPIR-V binaries and are not modified. Throws "failed to create shader module!",
    // "failed to create pipeline layout!" or "failed to create graphics pipeline!"; nothing
    // created on the way is left behind when it throws.
    std::pair<VkPipelineLayout, VkPipeline>
    CreateGraphicsPipeline(Material* material, VkDescriptorSetLayout& descriptorSetLayout,
                           std::vector<char>& spvVertShaderCode,
                           std::vector<char>& spvFragShaderCode);

    // Vertex buffer binding 0 for Vertex2D and VertexPositionColorTextureNormalTangent.
    template <typename T> static VkVertexInputBindingDescription GetBindingDescription();
    // Attribute locations of each of the three vertex formats, all on binding 0.
    template <typename T>
    static std::vector<VkVertexInputAttributeDescription> GetAttributeDescriptions();

private:
    // Throws "failed to create shader module!", also for code that cannot be SPIR-V (shorter
    // than the SPIR-V header, not a whole number of 32-bit words, or without the SPIR-V magic
    // number), which never reaches Vulkan.
    VkShaderModule CreateShaderModule(std::vector<char>& code);
};

template <> VkVertexInputBindingDescription VulkanRenderer::GetBindingDescription<Vertex2D>();
template <>
VkVertexInputBindingDescription
VulkanRenderer::GetBindingDescription<VertexPositionColorTextureNormalTangent>();
template <>
std::vector<VkVertexInputAttributeDescription> VulkanRenderer::GetAttributeDescriptions<Vertex2D>();
template <>
std::vector<VkVertexInputAttributeDescription>
VulkanRenderer::GetAttributeDescriptions<VertexPositionColorTexture>();
template <>
std::vector<VkVertexInputAttributeDescription>
VulkanRenderer::GetAttributeDescriptions<VertexPositionColorTextureNormalTangent>();

} // namespace lorvane
