#pragma once

#include "vulkan_selection.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <string>
#include <vector>

struct GLFWwindow;

namespace lorvane {

// Validation is requested unless LORVANE_VALIDATION is "0", "off" or "false": then the renderer
// neither asks for the Khronos layer nor creates the debug messenger.
const bool enableValidationLayers = true;

// What the context needs to know of the application when it starts.
struct ContextSettings {
    std::string applicationName;
    // 0: the device's maximum; otherwise capped at it.
    uint32_t msaaSamples = 0;
    // 0: off on CPU devices, the device's limit elsewhere; 1: off; otherwise capped at the limit.
    uint32_t anisotropy = 0;
};

// Host memory a buffer can be bound to (VK_EXT_external_memory_host), when the instance and
// device both offer it: alignment 0 means they do not.
struct HostMemoryImport {
    VkDeviceSize alignment = 0;
    PFN_vkGetMemoryHostPointerPropertiesEXT getProperties = nullptr;
    // Formats of which a linear, single-sampled colour attachment (and transfer source) may be
    // bound to imported host memory, so that a pass renders straight into it.
    std::vector<VkFormat> linearAttachmentFormats;

    bool BindsLinearAttachment(VkFormat format) const {
        return std::find(linearAttachmentFormats.begin(), linearAttachmentFormats.end(), format) !=
               linearAttachmentFormats.end();
    }
};

// The bottom of the backend: instance and debug messenger, the window's surface, the chosen
// device with its queues, and the device's facts (properties, features, formats).
class VulkanContext {
public:
    // No Vulkan call until Initialize.
    VulkanContext() = default;
    ~VulkanContext() = default;
    VulkanContext(const VulkanContext&) = delete;
    VulkanContext& operator=(const VulkanContext&) = delete;

    // Throws std::runtime_error with the failing step's message; Shutdown frees a partial one.
    void Initialize(GLFWwindow* window, const ContextSettings& settings);
    // Destroys the device, surface, messenger and instance; harmless when repeated.
    void Shutdown();

    VkInstance Instance() const { return mInstance; }
    VkSurfaceKHR Surface() const { return mSurface; }
    VkPhysicalDevice PhysicalDevice() const { return mPhysicalDevice; }
    VkDevice Device() const { return mDevice; }
    VkQueue GraphicsQueue() const { return mGraphicsQueue; }
    VkQueue PresentQueue() const { return mPresentQueue; }
    const QueueFamilyIndices& QueueFamilies() const { return mQueueFamilies; }
    bool IsValidationEnabled() const { return bValidationEnabled; }
    bool IsCpuDevice() const { return mProperties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU; }
    const VkPhysicalDeviceProperties& Properties() const { return mProperties; }
    // What the device offers (not all of it is enabled).
    VkPhysicalDeviceFeatures& SupportedFeatures() { return mSupportedFeatures; }
    VkSampleCountFlagBits MsaaSamples() const { return mMsaaSamples; }
    // 1 when anisotropic filtering is off.
    float MaxAnisotropy() const { return mMaxAnisotropy; }

    SwapChainSupportDetails QuerySwapChainSupport() const;
    // Throws "failed to find supported format!".
    VkFormat FindSupportedFormat(const std::vector<VkFormat>& candidates, VkImageTiling tiling,
                                 VkFormatFeatureFlags features) const;
    VkFormat FindDepthFormat() const;
    bool SupportsLinearBlit(VkFormat format) const;
    const HostMemoryImport& HostImport() const { return mHostImport; }

private:
    void CreateInstance(const std::string& applicationName);
    bool CheckValidationLayerSupport() const;
    void SetupDebugMessenger();
    void PickPhysicalDevice(const ContextSettings& settings);
    bool IsDeviceSuitable(VkPhysicalDevice device) const;
    QueueFamilyIndices FindQueueFamilies(VkPhysicalDevice device) const;
    bool CheckDeviceExtensionSupport(VkPhysicalDevice device) const;
    SwapChainSupportDetails QuerySwapChainSupport(VkPhysicalDevice device) const;
    void CreateLogicalDevice();
    void FindHostMemoryImport();

    VkInstance mInstance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT mDebugMessenger = VK_NULL_HANDLE;
    VkSurfaceKHR mSurface = VK_NULL_HANDLE;
    VkPhysicalDevice mPhysicalDevice = VK_NULL_HANDLE;
    VkDevice mDevice = VK_NULL_HANDLE;
    VkQueue mGraphicsQueue = VK_NULL_HANDLE;
    VkQueue mPresentQueue = VK_NULL_HANDLE;
    QueueFamilyIndices mQueueFamilies;
    VkPhysicalDeviceProperties mProperties{};
    VkPhysicalDeviceFeatures mSupportedFeatures{};
    VkSampleCountFlagBits mMsaaSamples = VK_SAMPLE_COUNT_1_BIT;
    float mMaxAnisotropy = 1.0f;
    bool bValidationEnabled = enableValidationLayers;
    const std::vector<const char*> mValidationLayers{"VK_LAYER_KHRONOS_validation"};
    const std::vector<const char*> mDeviceExtensions{VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    // The instance extensions host memory import needs on Vulkan 1.0 were enabled.
    bool bHostImportInstance = false;
    HostMemoryImport mHostImport;
};

} // namespace lorvane
