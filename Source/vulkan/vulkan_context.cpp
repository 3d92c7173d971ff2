/*
 * Builds and tears down the Vulkan foundation the renderer stands on: an instance with optional
 * validation, the window surface, a physical device, the logical device with its graphics and
 * present queues, and optional host memory import. Initialize runs its steps in a fixed order
 * because each needs the one before; the surface must exist before devices are judged, since
 * present support and swap-chain details are asked of it. Selection rules live in VulkanSelection,
 * while this file makes the enumeration calls and keeps the results as members for the getters.
 * Shutdown destroys the device before the instance-level objects and resets every handle, so
 * repeated calls do nothing.
 */
#include "vulkan_context.h"

#include "vulkan_check.h"

#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace lorvane {

namespace {

VKAPI_ATTR VkBool32 VKAPI_CALL DebugCallback(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                             VkDebugUtilsMessageTypeFlagsEXT,
                                             const VkDebugUtilsMessengerCallbackDataEXT* data,
                                             void*) {
    // Every message that passes the masks in MessengerCreateInfo is printed to stderr, whatever
    // its severity or type.
    std::cerr << "validation layer: " << data->pMessage << std::endl;
    // Messages are reported, never fatal: the triggering call goes on.
    return VK_FALSE;
}

VkDebugUtilsMessengerCreateInfoEXT MessengerCreateInfo() {
    // Built in one place because it is used twice: chained into instance creation and for the
    // long-lived messenger. Info-level messages are left out of the severity mask.
    VkDebugUtilsMessengerCreateInfoEXT createInfo{
        VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    createInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT |
                                 VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                 VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    createInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                             VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                             VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    createInfo.pfnUserCallback = DebugCallback;
    return createInfo;
}

} // namespace

void VulkanContext::Initialize(GLFWwindow* window, const ContextSettings& settings) {
    // The messenger needs the instance, device selection needs the surface for present support and
    // swap-chain queries, and the logical device needs the chosen physical device and its queue
    // families.
    CreateInstance(settings.applicationName);
    SetupDebugMessenger();
    ThrowIfFailed(glfwCreateWindowSurface(mInstance, window, nullptr, &mSurface),
                  "failed to create window surface!");
    PickPhysicalDevice(settings);
    CreateLogicalDevice();
}

void VulkanContext::CreateInstance(const std::string& applicationName) {
    // Both the compile-time switch and the LORVANE_VALIDATION variable must allow it; a null
    // getenv result is passed on for ValidationRequested to judge.
    bValidationEnabled = enableValidationLayers &&
                         VulkanSelection::ValidationRequested(std::getenv("LORVANE_VALIDATION"));
    if (bValidationEnabled && !CheckValidationLayerSupport()) {
        throw std::runtime_error("validation layers requested, but not available!");
    }

    VkApplicationInfo appInfo{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    appInfo.pApplicationName = applicationName.c_str();
    appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.pEngineName = "Lorvane";
    appInfo.engineVersion = VK_MAKE_VERSION(0, 2, 0);
    appInfo.apiVersion = VK_API_VERSION_1_0;

    uint32_t glfwExtensionCount = 0;
    const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&glfwExtensionCount);
    std::vector<const char*> extensions = VulkanSelection::RequiredInstanceExtensions(
        glfwExtensions, glfwExtensionCount, bValidationEnabled);
    // Optional: on Vulkan 1.0 these carry the device's host memory import, which lets frames
    // shown through shared memory be copied straight into it.
    const std::vector<const char*> hostImport{
        VK_KHR_GET_PHYSICAL_DEVICE_PROPERTIES_2_EXTENSION_NAME,
        VK_KHR_EXTERNAL_MEMORY_CAPABILITIES_EXTENSION_NAME};
    uint32_t availableCount = 0;
    // Two-call enumeration; the resize after the second call keeps only the entries actually
    // written if the count shrank.
    vkEnumerateInstanceExtensionProperties(nullptr, &availableCount, nullptr);
    std::vector<VkExtensionProperties> available(availableCount);
    vkEnumerateInstanceExtensionProperties(nullptr, &availableCount, available.data());
    available.resize(availableCount);
    // Either both extensions are enabled or neither; the flag later gates the device-level check
    // in FindHostMemoryImport.
    bHostImportInstance = VulkanSelection::AllExtensionsAvailable(hostImport, available);
    if (bHostImportInstance) {
        extensions.insert(extensions.end(), hostImport.begin(), hostImport.end());
    }
    // Chained so that vkCreateInstance and vkDestroyInstance are validated too.
    VkDebugUtilsMessengerCreateInfoEXT debugCreateInfo = MessengerCreateInfo();

    VkInstanceCreateInfo createInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    createInfo.pApplicationInfo = &appInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    // Layers and the chained messenger info go in only with validation; debugCreateInfo must
    // outlive vkCreateInstance because pNext points at it.
    if (bValidationEnabled) {
        createInfo.enabledLayerCount = static_cast<uint32_t>(mValidationLayers.size());
        createInfo.ppEnabledLayerNames = mValidationLayers.data();
        createInfo.pNext = &debugCreateInfo;
    }
    ThrowIfFailed(vkCreateInstance(&createInfo, nullptr, &mInstance), "failed to create instance!");
    std::cout << "Vulkan instance created" << std::endl;
}

bool VulkanContext::CheckValidationLayerSupport() const {
    uint32_t layerCount = 0;
    vkEnumerateInstanceLayerProperties(&layerCount, nullptr);
    std::vector<VkLayerProperties> availableLayers(layerCount);
    vkEnumerateInstanceLayerProperties(&layerCount, availableLayers.data());
    availableLayers.resize(layerCount);
    return VulkanSelection::AllLayersAvailable(mValidationLayers, availableLayers);
}

void VulkanContext::SetupDebugMessenger() {
    if (!bValidationEnabled) {
        return;
    }
    const VkDebugUtilsMessengerCreateInfoEXT createInfo = MessengerCreateInfo();
    // This entry point belongs to the debug utils extension and is not exported by the loader, so
    // it is looked up. A null result becomes VK_ERROR_EXTENSION_NOT_PRESENT, so ThrowIfFailed
    // reports it like any failed step.
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(mInstance, "vkCreateDebugUtilsMessengerEXT"));
    const VkResult result = create == nullptr
                                ? VK_ERROR_EXTENSION_NOT_PRESENT
                                : create(mInstance, &createInfo, nullptr, &mDebugMessenger);
    ThrowIfFailed(result, "failed to set up debug messenger!");
}

void VulkanContext::PickPhysicalDevice(const ContextSettings& settings) {
    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(mInstance, &deviceCount, nullptr);
    // Zero devices is reported separately from the case below where devices exist but none is
    // suitable.
    if (deviceCount == 0) {
        throw std::runtime_error("failed to find GPUs with Vulkan support!");
    }
    std::vector<VkPhysicalDevice> devices(deviceCount);
    vkEnumeratePhysicalDevices(mInstance, &deviceCount, devices.data());
    devices.resize(deviceCount);

    // The first suitable device in enumeration order is taken, without ranking.
    for (VkPhysicalDevice device : devices) {
        if (IsDeviceSuitable(device)) {
            mPhysicalDevice = device;
            break;
        }
    }
    if (mPhysicalDevice == VK_NULL_HANDLE) {
        throw std::runtime_error("failed to find a suitable GPU!");
    }
    // Taken after the loop so they describe only the chosen device; later choices and the getters
    // read them.
    vkGetPhysicalDeviceFeatures(mPhysicalDevice, &mSupportedFeatures);
    vkGetPhysicalDeviceProperties(mPhysicalDevice, &mProperties);
    mQueueFamilies = FindQueueFamilies(mPhysicalDevice);
    // The requested MSAA count and anisotropy are reconciled here with the device's limits.
    // Anisotropy also depends on whether the sampler feature exists and whether the device is a
    // CPU.
    mMsaaSamples = VulkanSelection::ChooseSampleCount(mProperties.limits, settings.msaaSamples);
    mMaxAnisotropy = VulkanSelection::ChooseAnisotropy(
        settings.anisotropy, mSupportedFeatures.samplerAnisotropy == VK_TRUE,
        mProperties.limits.maxSamplerAnisotropy, IsCpuDevice());
    // Runs last because it needs the chosen device; CreateLogicalDevice, which follows, enables
    // what it finds.
    FindHostMemoryImport();
}

void VulkanContext::FindHostMemoryImport() {
    // Reset so that every early return below leaves alignment 0, which HostMemoryImport treats as
    // unavailable.
    mHostImport = {};
    if (!bHostImportInstance) {
        return;
    }
    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(mPhysicalDevice, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> available(extensionCount);
    vkEnumerateDeviceExtensionProperties(mPhysicalDevice, nullptr, &extensionCount,
                                         available.data());
    available.resize(extensionCount);
    const std::vector<const char*> wanted{VK_KHR_EXTERNAL_MEMORY_EXTENSION_NAME,
                                          VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME};
    const auto getProperties2 = reinterpret_cast<PFN_vkGetPhysicalDeviceProperties2KHR>(
        vkGetInstanceProcAddr(mInstance, "vkGetPhysicalDeviceProperties2KHR"));
    // Both device extensions and the properties2 entry point are needed; without any of them
    // import stays off.
    if (!VulkanSelection::AllExtensionsAvailable(wanted, available) || getProperties2 == nullptr) {
        return;
    }
    VkPhysicalDeviceExternalMemoryHostPropertiesEXT hostProperties{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTERNAL_MEMORY_HOST_PROPERTIES_EXT};
    VkPhysicalDeviceProperties2KHR properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2_KHR};
    properties.pNext = &hostProperties;
    getProperties2(mPhysicalDevice, &properties);
    // A nonzero alignment alone turns on buffer import. The attachment formats below are a
    // further, optional capability, so a missing image format query leaves the list empty with
    // import still on.
    mHostImport.alignment = hostProperties.minImportedHostPointerAlignment;

    const auto getImageFormat2 = reinterpret_cast<PFN_vkGetPhysicalDeviceImageFormatProperties2KHR>(
        vkGetInstanceProcAddr(mInstance, "vkGetPhysicalDeviceImageFormatProperties2KHR"));
    if (getImageFormat2 == nullptr) {
        return;
    }
    // Tried in this order, SRGB first. A format qualifies when linear tiling supports colour
    // attachments and the query for a linear 2D image with colour attachment and transfer source
    // usage succeeds and reports host allocations as importable.
    for (VkFormat format : {VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_B8G8R8A8_UNORM}) {
        VkFormatProperties formatProperties{};
        vkGetPhysicalDeviceFormatProperties(mPhysicalDevice, format, &formatProperties);
        if ((formatProperties.linearTilingFeatures & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT) == 0) {
            continue;
        }
        VkPhysicalDeviceExternalImageFormatInfoKHR externalInfo{
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTERNAL_IMAGE_FORMAT_INFO_KHR};
        externalInfo.handleType = VK_EXTERNAL_MEMORY_HANDLE_TYPE_HOST_ALLOCATION_BIT_EXT;
        VkPhysicalDeviceImageFormatInfo2KHR info{
            VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_IMAGE_FORMAT_INFO_2_KHR};
        info.pNext = &externalInfo;
        info.format = format;
        info.type = VK_IMAGE_TYPE_2D;
        info.tiling = VK_IMAGE_TILING_LINEAR;
        info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        VkExternalImageFormatPropertiesKHR external{
            VK_STRUCTURE_TYPE_EXTERNAL_IMAGE_FORMAT_PROPERTIES_KHR};
        VkImageFormatProperties2KHR imageProperties{
            VK_STRUCTURE_TYPE_IMAGE_FORMAT_PROPERTIES_2_KHR};
        imageProperties.pNext = &external;
        if (getImageFormat2(mPhysicalDevice, &info, &imageProperties) == VK_SUCCESS &&
            (external.externalMemoryProperties.externalMemoryFeatures &
             VK_EXTERNAL_MEMORY_FEATURE_IMPORTABLE_BIT) != 0) {
            mHostImport.linearAttachmentFormats.push_back(format);
        }
    }
}

bool VulkanContext::IsDeviceSuitable(VkPhysicalDevice device) const {
    if (!FindQueueFamilies(device).IsComplete() || !CheckDeviceExtensionSupport(device)) {
        return false;
    }
    // Only asked once the swap-chain extension is known to exist.
    return VulkanSelection::IsSwapChainAdequate(QuerySwapChainSupport(device));
}

// Reads the family properties with the two-call pattern and lets VulkanSelection pick the graphics
// and present families. The lambda asks each family for present support on mSurface.
QueueFamilyIndices VulkanContext::FindQueueFamilies(VkPhysicalDevice device) const {
    uint32_t familyCount = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, nullptr);
    std::vector<VkQueueFamilyProperties> families(familyCount);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &familyCount, families.data());
    families.resize(familyCount);
    return VulkanSelection::FindQueueFamilies(families, [&](uint32_t index) {
        VkBool32 presentSupport = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(device, index, mSurface, &presentSupport);
        return presentSupport == VK_TRUE;
    });
}

bool VulkanContext::CheckDeviceExtensionSupport(VkPhysicalDevice device) const {
    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> available(extensionCount);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &extensionCount, available.data());
    available.resize(extensionCount);
    return VulkanSelection::AllExtensionsAvailable(mDeviceExtensions, available);
}

// The public form queries the chosen device, so it is only meaningful after Initialize.
SwapChainSupportDetails VulkanContext::QuerySwapChainSupport() const {
    return QuerySwapChainSupport(mPhysicalDevice);
}

SwapChainSupportDetails VulkanContext::QuerySwapChainSupport(VkPhysicalDevice device) const {
    SwapChainSupportDetails details;
    // Capabilities fill a fixed struct; formats and present modes use the two-call pattern, each
    // trimmed to the count actually written.
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device, mSurface, &details.capabilities);

    uint32_t formatCount = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device, mSurface, &formatCount, nullptr);
    details.formats.resize(formatCount);
    vkGetPhysicalDeviceSurfaceFormatsKHR(device, mSurface, &formatCount, details.formats.data());
    details.formats.resize(formatCount);

    uint32_t presentModeCount = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(device, mSurface, &presentModeCount, nullptr);
    details.presentModes.resize(presentModeCount);
    vkGetPhysicalDeviceSurfacePresentModesKHR(device, mSurface, &presentModeCount,
                                              details.presentModes.data());
    details.presentModes.resize(presentModeCount);
    return details;
}

void VulkanContext::CreateLogicalDevice() {
    // Vulkan rejects two queue create infos for the same family. When graphics and present share a
    // family, one queue is created and both handles below refer to it.
    const std::vector<uint32_t> families = VulkanSelection::UniqueQueueFamilies(mQueueFamilies);
    // Must stay alive until vkCreateDevice reads it through pQueuePriorities.
    const float queuePriority = 1.0f;
    std::vector<VkDeviceQueueCreateInfo> queueCreateInfos;
    for (uint32_t family : families) {
        VkDeviceQueueCreateInfo queueCreateInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        queueCreateInfo.queueFamilyIndex = family;
        queueCreateInfo.queueCount = 1;
        queueCreateInfo.pQueuePriorities = &queuePriority;
        queueCreateInfos.push_back(queueCreateInfo);
    }

    // Optional features are enabled where present and wanted; a device without them is used.
    VkPhysicalDeviceFeatures deviceFeatures{};
    // Anisotropy is enabled only when ChooseAnisotropy left a value above 1, since 1 means
    // filtering is off. Sample rate shading is enabled whenever the device offers it.
    deviceFeatures.samplerAnisotropy = mMaxAnisotropy > 1.0f ? VK_TRUE : VK_FALSE;
    deviceFeatures.sampleRateShading = mSupportedFeatures.sampleRateShading;

    VkDeviceCreateInfo createInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueCreateInfos.size());
    createInfo.pQueueCreateInfos = queueCreateInfos.data();
    createInfo.pEnabledFeatures = &deviceFeatures;
    // The swap-chain extension is always requested; the two import extensions are added only when
    // FindHostMemoryImport found them.
    std::vector<const char*> extensions = mDeviceExtensions;
    if (mHostImport.alignment > 0) {
        extensions.push_back(VK_KHR_EXTERNAL_MEMORY_EXTENSION_NAME);
        extensions.push_back(VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME);
    }
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    // Current loaders ignore device layers, but they are set for older implementations that still
    // read them.
    if (bValidationEnabled) {
        createInfo.enabledLayerCount = static_cast<uint32_t>(mValidationLayers.size());
        createInfo.ppEnabledLayerNames = mValidationLayers.data();
    }
    ThrowIfFailed(vkCreateDevice(mPhysicalDevice, &createInfo, nullptr, &mDevice),
                  "failed to create logical device!");
    // The host pointer query is a device-level entry point, so it can only be fetched once the
    // device exists. If it cannot be found, alignment drops back to 0 and the whole import is
    // reported as unavailable.
    if (mHostImport.alignment > 0) {
        mHostImport.getProperties = reinterpret_cast<PFN_vkGetMemoryHostPointerPropertiesEXT>(
            vkGetDeviceProcAddr(mDevice, "vkGetMemoryHostPointerPropertiesEXT"));
        if (mHostImport.getProperties == nullptr) {
            mHostImport.alignment = 0;
        }
    }
    // Queue 0 of each family, the only queue created per family above.
    vkGetDeviceQueue(mDevice, *mQueueFamilies.graphicsFamily, 0, &mGraphicsQueue);
    vkGetDeviceQueue(mDevice, *mQueueFamilies.presentFamily, 0, &mPresentQueue);
}

VkFormat VulkanContext::FindSupportedFormat(const std::vector<VkFormat>& candidates,
                                            VkImageTiling tiling,
                                            VkFormatFeatureFlags features) const {
    return VulkanSelection::FindSupportedFormat(candidates, tiling, features, [&](VkFormat format) {
        VkFormatProperties props{};
        vkGetPhysicalDeviceFormatProperties(mPhysicalDevice, format, &props);
        return props;
    });
}

VkFormat VulkanContext::FindDepthFormat() const {
    // Candidates are tried in this order, so 32-bit float depth without stencil wins whenever it
    // supports optimal-tiling depth attachments.
    return FindSupportedFormat(
        {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT},
        VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

bool VulkanContext::SupportsLinearBlit(VkFormat format) const {
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(mPhysicalDevice, format, &properties);
    // Only optimal tiling is checked, so the answer applies to images created with
    // VK_IMAGE_TILING_OPTIMAL.
    return (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) !=
           0;
}

void VulkanContext::Shutdown() {
    // The device goes first because it was created from the instance; the messenger and surface
    // must also go before the instance. Each handle is reset, so a second call, or one after a
    // partial Initialize, skips whatever is already gone.
    if (mDevice != VK_NULL_HANDLE) {
        vkDestroyDevice(mDevice, nullptr);
        mDevice = VK_NULL_HANDLE;
        mGraphicsQueue = VK_NULL_HANDLE;
        mPresentQueue = VK_NULL_HANDLE;
    }
    if (mInstance != VK_NULL_HANDLE) {
        if (mDebugMessenger != VK_NULL_HANDLE) {
            // Looked up like its create counterpart; if the lookup fails, the handle is still
            // dropped.
            auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(mInstance, "vkDestroyDebugUtilsMessengerEXT"));
            if (destroy != nullptr) {
                destroy(mInstance, mDebugMessenger, nullptr);
            }
            mDebugMessenger = VK_NULL_HANDLE;
        }
        if (mSurface != VK_NULL_HANDLE) {
            vkDestroySurfaceKHR(mInstance, mSurface, nullptr);
            mSurface = VK_NULL_HANDLE;
        }
        vkDestroyInstance(mInstance, nullptr);
        mInstance = VK_NULL_HANDLE;
    }
    mPhysicalDevice = VK_NULL_HANDLE;
}

} // namespace lorvane
