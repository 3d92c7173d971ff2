/*
 * Drives a Vulkan device for a GLFW window: it creates the instance, device, swap chain, render
 * pass, frame targets and per-slot sync objects, runs the acquire, record, submit and present
 * loop, and supplies buffer, image, mipmap and pipeline helpers to the backends it hands out.
 * InitializeRenderer builds everything in dependency order. RecreateSwapChain tears down and
 * rebuilds only the size-dependent part, and tells registered observers before and after. Frames
 * rotate through MAX_FRAMES_IN_FLIGHT slots, indexed by mCurrentFrame, each with its own fence,
 * semaphores and command buffer. On a CPU device an opt-in path renders into the renderer's own
 * images and copies each frame to a SharedMemoryPresenter instead of using a swap chain.
 */
#include "vulkan_renderer.h"

#include "i_application.h"
#include "i_renderer_observer.h"
#include "i_window_system.h"
#include "image_data.h"
#include "material.h"
#include "shared_memory_presenter.h"
#include "vulkan_material_resources.h"
#include "vulkan_mesh_resources.h"
#include "vulkan_pipeline_state.h"
#include "vulkan_render_resources.h"
#include "vulkan_texture_resources.h"

#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

namespace lorvane {

namespace {

// Any VkResult other than VK_SUCCESS becomes a std::runtime_error carrying message, so codes such
// as VK_SUBOPTIMAL_KHR also throw. Callers that must tolerate those codes test the result
// themselves, as AcquireNextImage and SubmitAndPresent do.
void ThrowIfFailed(VkResult result, const char* message) {
    if (result != VK_SUCCESS) {
        throw std::runtime_error(message);
    }
}

// The window system hands out its native handle untyped; every GLFW call in this file depends on
// it really being a GLFWwindow pointer.
GLFWwindow* NativeWindow(IWindowSystem& windowSystem) {
    return static_cast<GLFWwindow*>(windowSystem.GetNativeHandle());
}

} // namespace

// Only stores the window-system reference, and no Vulkan object exists until InitializeRenderer
// runs. The reference must stay valid for the renderer's whole life, because every later stage
// reads the window and the screen settings through it.
VulkanRenderer::VulkanRenderer(IWindowSystem& windowSystem) : mWindowSystem(windowSystem) {}

// Vulkan handles are released only by ShutdownRenderer. The defaulted destructor frees just the
// members that own themselves, such as the shared-memory presenter held in a unique_ptr.
VulkanRenderer::~VulkanRenderer() = default;

void VulkanRenderer::InitializeRenderer() {
    // Read once here. Every later surface-format choice, including those made during rebuilds,
    // reuses this flag, so changing gammaCorrect in the settings afterwards has no effect on this
    // renderer.
    bGammaCorrect = mWindowSystem.GetApplication().GetScreenSettings().gammaCorrect;
    // The order matters. The surface must exist before device selection, because suitability and
    // queue-family checks query present support and swap-chain details against mSurface. The
    // logical device is then needed by every step after it.
    CreateInstance();
    SetupDebugMessenger();
    CreateSurface();
    PickPhysicalDevice();
    CreateLogicalDevice();
    // A software device's own X11 presentation sends every frame over the X socket when the
    // server lacks DRI3; shared memory is the way GL programs take there.
    if (mPhysicalDeviceProperties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU &&
        VulkanSelection::SwitchedOn(std::getenv("LORVANE_SHARED_MEMORY_PRESENT"))) {
        // The device type is known only after PickPhysicalDevice, which is why this check sits
        // between device and swap-chain creation. CreateSwapChain later picks between the two
        // presentation paths depending on whether this pointer is still set.
        mSharedMemoryPresenter = std::make_unique<SharedMemoryPresenter>();
        // If the presenter cannot open on the window, the pointer is dropped and rendering uses
        // the ordinary swap chain. Nothing else needs undoing, because nothing has depended on the
        // presenter yet.
        if (!mSharedMemoryPresenter->Open(NativeWindow(mWindowSystem))) {
            mSharedMemoryPresenter.reset();
        }
    }
    // Each step needs the ones before it. Views need the images, the render pass needs the image
    // format, and framebuffers need the views, the render pass and the colour and depth targets.
    // The command pool must exist before the frame command buffers are allocated from it.
    CreateSwapChain();
    CreateImageViews();
    CreateRenderPass();
    CreateCommandPool();
    CreateColorResources();
    CreateDepthResources();
    CreateFramebuffers();
    CreateCommandBuffers();
    // Sync objects come last because mImagesInFlight is sized from the image list CreateSwapChain
    // has just filled.
    CreateSyncObjects();
}

// ---- Instance, device and queues ----

void VulkanRenderer::CreateInstance() {
    // Validation needs both the build-time switch enableValidationLayers and the environment
    // variable. The result is kept in bValidationEnabled because the extension list, the device
    // layers and the debug messenger all consult it later.
    bValidationEnabled = enableValidationLayers &&
                         VulkanSelection::ValidationRequested(std::getenv("LORVANE_VALIDATION"));
    // Asking for layers that are not installed is an error; the renderer does not silently
    // continue without validation.
    if (bValidationEnabled && !CheckValidationLayerSupport()) {
        throw std::runtime_error("validation layers requested, but not available!");
    }

    // The settings must outlive vkCreateInstance: the application info points into them.
    const ScreenSettings settings = mWindowSystem.GetApplication().GetScreenSettings();
    VkApplicationInfo appInfo{};
    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    appInfo.pApplicationName = settings.name.c_str();
    appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.pEngineName = "Lorvane";
    appInfo.engineVersion = VK_MAKE_VERSION(0, 2, 0);
    // Requests the Vulkan 1.0 API, so only core 1.0 entry points and explicitly enabled extensions
    // may be used on this instance.
    appInfo.apiVersion = VK_API_VERSION_1_0;

    // Must come after bValidationEnabled is set above, because GetRequiredExtensions passes that
    // flag on.
    const std::vector<const char*> extensions = GetRequiredExtensions();
    // Chained so that vkCreateInstance and vkDestroyInstance are validated too.
    VkDebugUtilsMessengerCreateInfoEXT debugCreateInfo{};
    PopulateDebugMessengerCreateInfo(debugCreateInfo);

    VkInstanceCreateInfo createInfo{};

    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.pApplicationInfo = &appInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    // With validation off, the layer count, layer names and pNext all stay zero from
    // value-initialisation, and no debug info is chained.
    if (bValidationEnabled) {
        createInfo.enabledLayerCount = static_cast<uint32_t>(mValidationLayers.size());
        createInfo.ppEnabledLayerNames = mValidationLayers.data();
        createInfo.pNext = &debugCreateInfo;
    }

    // Vulkan does not keep pointers into the create structures after the call returns, so appInfo,
    // settings and the extension vector may go out of scope once it succeeds.
    ThrowIfFailed(vkCreateInstance(&createInfo, nullptr, &mInstance), "failed to create instance!");
    std::cout << "Vulkan instance created" << std::endl;
}

// Uses Vulkan's two-call pattern: the first call reports the count and the second fills the array.
bool VulkanRenderer::CheckValidationLayerSupport() {
    uint32_t layerCount = 0;
    vkEnumerateInstanceLayerProperties(&layerCount, nullptr);
    std::vector<VkLayerProperties> availableLayers(layerCount);
    vkEnumerateInstanceLayerProperties(&layerCount, availableLayers.data());
    // The second call may write fewer entries than the first reported, so the vector is trimmed to
    // the count actually returned; the same trim follows every two-call query below.
    availableLayers.resize(layerCount);
    return VulkanSelection::AllLayersAvailable(mValidationLayers, availableLayers);
}

// GLFW owns the returned name array. It is passed with bValidationEnabled to VulkanSelection, so
// this must run after CreateInstance has set that flag.
std::vector<const char*> VulkanRenderer::GetRequiredExtensions() {
    uint32_t glfwExtensionCount = 0;
    const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&glfwExtensionCount);
    return VulkanSelection::RequiredInstanceExtensions(glfwExtensions, glfwExtensionCount,
                                                       bValidationEnabled);
}

// Filled the same way for the instance-creation chain and for the persistent messenger, so both
// report the same messages. The info severity is left out of the mask, so only verbose, warning
// and error messages reach DebugCallback.
void VulkanRenderer::PopulateDebugMessengerCreateInfo(
    VkDebugUtilsMessengerCreateInfoEXT& createInfo) {
    createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    createInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_VERBOSE_BIT_EXT |
                                 VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                 VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    createInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                             VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                             VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    // Stored as a plain function pointer without an object, so DebugCallback cannot reach any
    // renderer state; pUserData is left null for the same reason.
    createInfo.pfnUserCallback = DebugCallback;
    createInfo.pUserData = nullptr;
}

// Prints every message it receives, ignoring the severity and type parameters. Filtering therefore
// happens only through the masks set in PopulateDebugMessengerCreateInfo.
VKAPI_ATTR VkBool32 VKAPI_CALL VulkanRenderer::DebugCallback(
    VkDebugUtilsMessageSeverityFlagBitsEXT /*messageSeverity*/,
    VkDebugUtilsMessageTypeFlagsEXT /*messageType*/,
    const VkDebugUtilsMessengerCallbackDataEXT* pCallbackData, void* /*pUserData*/) {
    std::cerr << "validation layer: " << pCallbackData->pMessage << std::endl;
    // Messages are reported, never fatal: the triggering call goes on.
    return VK_FALSE;
}

// Without validation no messenger is created and mDebugMessenger stays null, which
// ShutdownRenderer checks before destroying it.
void VulkanRenderer::SetupDebugMessenger() {
    if (!bValidationEnabled) {
        return;
    }
    VkDebugUtilsMessengerCreateInfoEXT createInfo{};
    PopulateDebugMessengerCreateInfo(createInfo);
    ThrowIfFailed(CreateDebugUtilsMessengerEXT(mInstance, &createInfo, nullptr, &mDebugMessenger),
                  "failed to set up debug messenger!");
}

// Extension entry points are fetched from the instance with vkGetInstanceProcAddr. When the lookup
// fails, the extension-missing error is returned instead of calling through a null pointer, and
// ThrowIfFailed in SetupDebugMessenger turns it into an exception.
VkResult VulkanRenderer::CreateDebugUtilsMessengerEXT(
    VkInstance instance, const VkDebugUtilsMessengerCreateInfoEXT* pCreateInfo,
    const VkAllocationCallbacks* pAllocator, VkDebugUtilsMessengerEXT* pDebugMessenger) {
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
    if (create == nullptr) {
        return VK_ERROR_EXTENSION_NOT_PRESENT;
    }
    return create(instance, pCreateInfo, pAllocator, pDebugMessenger);
}

// Mirrors the create wrapper. When the destroy function cannot be found, the call quietly does
// nothing.
void VulkanRenderer::DestroyDebugUtilsMessengerEXT(VkInstance instance,
                                                   VkDebugUtilsMessengerEXT debugMessenger,
                                                   const VkAllocationCallbacks* pAllocator) {
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy != nullptr) {
        destroy(instance, debugMessenger, pAllocator);
    }
}

// The surface ties the instance to the GLFW window. It must exist before device selection, because
// present support and swap-chain details are queried against it.
void VulkanRenderer::CreateSurface() {
    ThrowIfFailed(
        glfwCreateWindowSurface(mInstance, NativeWindow(mWindowSystem), nullptr, &mSurface),
        "failed to create window surface!");
}

void VulkanRenderer::PickPhysicalDevice() {
    uint32_t deviceCount = 0;
    vkEnumeratePhysicalDevices(mInstance, &deviceCount, nullptr);
    // A zero count means no Vulkan-capable device at all, and it gets a different message from the
    // later case where devices exist but none is suitable.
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
            // Features and properties are cached once for the chosen device. CreateLogicalDevice
            // enables features from mPhysDevSupportedFeatures, the shared-memory check reads the
            // device type, and the sprite sampler is built from both.
            vkGetPhysicalDeviceFeatures(mPhysicalDevice, &mPhysDevSupportedFeatures);
            vkGetPhysicalDeviceProperties(mPhysicalDevice, &mPhysicalDeviceProperties);
            // The sample count is fixed here for the renderer's life. The render pass, the colour
            // and depth targets and every pipeline's multisample state all use mMSAASamples.
            mMSAASamples = CheckMaxUsableSampleCount();
            break;
        }
    }
    // Still null only when the loop found no suitable device.
    if (mPhysicalDevice == VK_NULL_HANDLE) {
        throw std::runtime_error("failed to find a suitable GPU!");
    }
}

bool VulkanRenderer::IsDeviceSuitable(VkPhysicalDevice device) {
    // The cheap checks run first. A device fails if its queue families are incomplete or any entry
    // of mDeviceExtensions is missing, before any swap-chain query is made.
    if (!FindQueueFamilies(device).IsComplete() || !CheckDeviceExtensionSupport(device)) {
        return false;
    }
    // Only asked once the swap-chain extension is known to exist.
    return VulkanSelection::IsSwapChainAdequate(QuerySwapChainSupport(device));
}

// Reads the family properties and gives VulkanSelection a callback that asks, for each family
// index, whether that family can present to mSurface. The answer therefore depends on the surface
// as well as the device, and mSurface must already exist.
QueueFamilyIndices VulkanRenderer::FindQueueFamilies(VkPhysicalDevice device) {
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

// Lists the device-level extensions (a null layer name means the implementation's own) and checks
// that every name in mDeviceExtensions appears among them.
bool VulkanRenderer::CheckDeviceExtensionSupport(VkPhysicalDevice device) {
    uint32_t extensionCount = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &extensionCount, nullptr);
    std::vector<VkExtensionProperties> available(extensionCount);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &extensionCount, available.data());
    available.resize(extensionCount);
    return VulkanSelection::AllExtensionsAvailable(mDeviceExtensions, available);
}

// Capabilities, formats and present modes are read fresh on each call, so a call made after a
// resize sees the surface's current extent.
SwapChainSupportDetails VulkanRenderer::QuerySwapChainSupport(VkPhysicalDevice device) {
    SwapChainSupportDetails details;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device, mSurface, &details.capabilities);

    uint32_t formatCount = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(device, mSurface, &formatCount, nullptr);
    // With a zero count the vector stays empty and the fill query is skipped; the same holds for
    // the present modes below.
    if (formatCount != 0) {
        details.formats.resize(formatCount);
        vkGetPhysicalDeviceSurfaceFormatsKHR(device, mSurface, &formatCount,
                                             details.formats.data());
        details.formats.resize(formatCount);
    }

    uint32_t presentModeCount = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(device, mSurface, &presentModeCount, nullptr);
    if (presentModeCount != 0) {
        details.presentModes.resize(presentModeCount);
        vkGetPhysicalDeviceSurfacePresentModesKHR(device, mSurface, &presentModeCount,
                                                  details.presentModes.data());
        details.presentModes.resize(presentModeCount);
    }
    return details;
}

// Re-reads the properties of mPhysicalDevice, which must already be set. The device limits and the
// msaaSamples value from the screen settings go to VulkanSelection::ChooseSampleCount.
VkSampleCountFlagBits VulkanRenderer::CheckMaxUsableSampleCount() {
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(mPhysicalDevice, &properties);
    return VulkanSelection::ChooseSampleCount(
        properties.limits, mWindowSystem.GetApplication().GetScreenSettings().msaaSamples);
}

// Builds one queue create info per distinct family, since Vulkan forbids listing a family twice.
// When graphics and present share a family, a single queue serves both, and mGraphicsQueue and
// mPresentQueue end up as the same handle.
void VulkanRenderer::CreateLogicalDevice() {
    const QueueFamilyIndices indices = FindQueueFamilies(mPhysicalDevice);
    const std::vector<uint32_t> families = VulkanSelection::UniqueQueueFamilies(indices);

    // Every create info points at this one local, which lives until vkCreateDevice has returned.
    const float queuePriority = 1.0f;
    std::vector<VkDeviceQueueCreateInfo> queueCreateInfos;
    for (uint32_t family : families) {
        VkDeviceQueueCreateInfo queueCreateInfo{};
        queueCreateInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queueCreateInfo.queueFamilyIndex = family;
        queueCreateInfo.queueCount = 1;
        queueCreateInfo.pQueuePriorities = &queuePriority;
        queueCreateInfos.push_back(queueCreateInfo);
    }

    // Optional features are enabled where present; a device without them is still used.
    VkPhysicalDeviceFeatures deviceFeatures{};
    deviceFeatures.samplerAnisotropy = mPhysDevSupportedFeatures.samplerAnisotropy;
    deviceFeatures.sampleRateShading = mPhysDevSupportedFeatures.sampleRateShading;

    VkDeviceCreateInfo createInfo{};

    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueCreateInfos.size());
    createInfo.pQueueCreateInfos = queueCreateInfos.data();
    createInfo.pEnabledFeatures = &deviceFeatures;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(mDeviceExtensions.size());
    createInfo.ppEnabledExtensionNames = mDeviceExtensions.data();
    // Current loaders ignore device layers; they are still set so older implementations that
    // honour them see the same layers as the instance.
    if (bValidationEnabled) {
        createInfo.enabledLayerCount = static_cast<uint32_t>(mValidationLayers.size());
        createInfo.ppEnabledLayerNames = mValidationLayers.data();
    }

    ThrowIfFailed(vkCreateDevice(mPhysicalDevice, &createInfo, nullptr, &mLogicalDevice),
                  "failed to create logical device!");
    // Queue 0 of each family, matching the queueCount of 1 in every create info.
    vkGetDeviceQueue(mLogicalDevice, *indices.graphicsFamily, 0, &mGraphicsQueue);
    vkGetDeviceQueue(mLogicalDevice, *indices.presentFamily, 0, &mPresentQueue);
}

// ---- Swap chain and render targets ----

void VulkanRenderer::CreateSwapChain() {
    // Queried afresh, so a rebuild after a resize uses the surface's new capabilities and extent.
    const SwapChainSupportDetails support = QuerySwapChainSupport(mPhysicalDevice);
    const VkSurfaceFormatKHR surfaceFormat = ChooseSwapSurfaceFormat(support.formats);
    const VkPresentModeKHR presentMode = ChooseSwapPresentMode(support.presentModes);
    const VkExtent2D extent = ChooseSwapExtent(support.capabilities);
    // Only the real swap chain uses imageCount; the own-image path always makes
    // MAX_FRAMES_IN_FLIGHT images.
    const uint32_t imageCount = VulkanSelection::ChooseImageCount(support.capabilities);
    // The presenter is only created in InitializeRenderer. Dropping it here for a format outside
    // the two B8G8R8A8 ones therefore switches this renderer to the swap chain for good, including
    // every later rebuild.
    if (mSharedMemoryPresenter && surfaceFormat.format != VK_FORMAT_B8G8R8A8_SRGB &&
        surfaceFormat.format != VK_FORMAT_B8G8R8A8_UNORM) {
        mSharedMemoryPresenter.reset(); // the server's pixels are B, G, R bytes
    }
    if (mSharedMemoryPresenter) {
        try {
            // Presenter images match the swap-chain extent and the number of frame slots, one per
            // own image made by CreateOwnImages.
            mSharedMemoryPresenter->CreateImages(extent.width, extent.height,
                                                 MAX_FRAMES_IN_FLIGHT);
        } catch (const std::runtime_error&) {
            // A server that cannot attach our memory still takes frames through the driver.
            mSharedMemoryPresenter.reset();
        }
    }
    // On this path no VkSwapchainKHR is made and mSwapChain stays null. CleanupSwapChain and
    // AcquireNextImage rely on that, and imageCount, present mode and colour space go unused.
    if (mSharedMemoryPresenter) {
        CreateOwnImages(surfaceFormat.format, extent);
        return;
    }

    VkSwapchainCreateInfoKHR createInfo{};

    createInfo.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    createInfo.surface = mSurface;
    createInfo.minImageCount = imageCount;
    createInfo.imageFormat = surfaceFormat.format;
    createInfo.imageColorSpace = surfaceFormat.colorSpace;
    createInfo.imageExtent = extent;
    createInfo.imageArrayLayers = 1;
    createInfo.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    // Frame capture copies out of the presented image; not every surface allows that.
    bSwapChainReadable =
        (support.capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
    if (bSwapChainReadable) {
        createInfo.imageUsage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    }

    const QueueFamilyIndices indices = FindQueueFamilies(mPhysicalDevice);
    const uint32_t queueFamilyIndices[] = {*indices.graphicsFamily, *indices.presentFamily};
    // When graphics and present families differ, concurrent sharing lets both queues use the
    // images without explicit ownership transfers. With one family, exclusive mode is used and no
    // index list is needed.
    if (indices.graphicsFamily != indices.presentFamily) {
        createInfo.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
        createInfo.queueFamilyIndexCount = 2;
        createInfo.pQueueFamilyIndices = queueFamilyIndices;
    } else {
        createInfo.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
    // The surface's current transform is kept, so the engine applies no extra rotation or flip.
    createInfo.preTransform = support.capabilities.currentTransform;
    createInfo.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    createInfo.presentMode = presentMode;
    createInfo.clipped = VK_TRUE;
    // The old swap chain is destroyed before a rebuild, so there is none to hand over.
    createInfo.oldSwapchain = VK_NULL_HANDLE;

    ThrowIfFailed(vkCreateSwapchainKHR(mLogicalDevice, &createInfo, nullptr, &mSwapChain),
                  "failed to create swap chain!");

    // The driver may create more images than requested.
    uint32_t actualCount = 0;
    vkGetSwapchainImagesKHR(mLogicalDevice, mSwapChain, &actualCount, nullptr);
    mSwapChainImages.resize(actualCount);
    vkGetSwapchainImagesKHR(mLogicalDevice, mSwapChain, &actualCount, mSwapChainImages.data());
    // Format and extent are recorded only after creation succeeds. Image views, the render pass,
    // framebuffers, pipelines and CaptureFrame all read them afterwards.
    mSwapChainImageFormat = surfaceFormat.format;
    mSwapChainExtent = extent;
}

// Replaces the swap chain on the shared-memory path. Each slot gets a device-local colour image
// that the pass renders into, and a host-visible, host-coherent buffer that stays mapped and into
// which the frame is copied.
void VulkanRenderer::CreateOwnImages(VkFormat format, VkExtent2D extent) {
    mSwapChainImageFormat = format;
    mSwapChainExtent = extent;
    // These images always carry transfer-source usage, so CaptureFrame is allowed on this path
    // whatever the surface supports.
    bSwapChainReadable = true;
    // One image per frame in flight (as many as the presenter's): the slot's fence also guards
    // its image.
    const size_t count = MAX_FRAMES_IN_FLIGHT;
    // Tightly packed at 4 bytes per pixel: an 800 by 600 extent gives 800 × 600 × 4 = 1,920,000
    // bytes per buffer. The width is widened to 64 bits first, so large extents cannot overflow
    // 32-bit arithmetic.
    const VkDeviceSize size = static_cast<VkDeviceSize>(extent.width) * extent.height * 4;
    // Handles join the lists as they are made, so CleanupSwapChain frees a half-built set.
    for (size_t i = 0; i < count; ++i) {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        CreateVulkanImage(extent.width, extent.height, 1, VK_SAMPLE_COUNT_1_BIT, format,
                          VK_IMAGE_TILING_OPTIMAL,
                          VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                          VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, image, memory);
        mSwapChainImages.push_back(image);
        mOwnImageMemories.push_back(memory);

        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory bufferMemory = VK_NULL_HANDLE;
        CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                     VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                     buffer, bufferMemory);
        mReadbackBuffers.push_back(buffer);
        mReadbackMemories.push_back(bufferMemory);
        // The mapping is kept until CleanupSwapChain frees the memory; PresentThroughSharedMemory
        // reads mReadbackPixels every frame without mapping again.
        void* mapped = nullptr;
        ThrowIfFailed(vkMapMemory(mLogicalDevice, bufferMemory, 0, size, 0, &mapped),
                      "failed to map the frame readback buffer!");
        mReadbackPixels.push_back(static_cast<const uint8_t*>(mapped));
    }
}

VkSurfaceFormatKHR
VulkanRenderer::ChooseSwapSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats) {
    // bGammaCorrect, read once in InitializeRenderer, takes part in every format choice, including
    // those made during rebuilds.
    return VulkanSelection::ChooseSwapSurfaceFormat(formats, bGammaCorrect);
}

VkPresentModeKHR
VulkanRenderer::ChooseSwapPresentMode(const std::vector<VkPresentModeKHR>& presentModes) {
    return VulkanSelection::ChooseSwapPresentMode(presentModes);
}

VkExtent2D VulkanRenderer::ChooseSwapExtent(const VkSurfaceCapabilitiesKHR& capabilities) {
    int width = 0;
    int height = 0;
    // A current width of UINT32_MAX is the surface's signal that the application chooses the size.
    // Only then is the framebuffer size read from GLFW; otherwise VulkanSelection gets 0 by 0
    // alongside the surface's fixed extent.
    if (capabilities.currentExtent.width == UINT32_MAX) {
        glfwGetFramebufferSize(NativeWindow(mWindowSystem), &width, &height);
    }
    return VulkanSelection::ChooseSwapExtent(capabilities, width, height);
}

void VulkanRenderer::CreateImageViews() {
    // One colour view per image with a single mip level. The list is sized from mSwapChainImages,
    // so it serves the swap-chain path and the own-image path alike.
    mSwapChainImageViews.resize(mSwapChainImages.size());
    for (size_t i = 0; i < mSwapChainImages.size(); ++i) {
        mSwapChainImageViews[i] = CreateImageView(mSwapChainImages[i], mSwapChainImageFormat,
                                                  VK_IMAGE_ASPECT_COLOR_BIT, 1);
    }
}

void VulkanRenderer::CreateRenderPass() {
    // At one sample the pass draws straight into the swap-chain image: Vulkan forbids a
    // resolve from a single-sampled attachment, and there would be nothing to resolve.
    const bool multisampled = mMSAASamples != VK_SAMPLE_COUNT_1_BIT;

    // The multisampled colour is only resolved, never read after the pass.
    VkAttachmentDescription colorAttachment{};
    colorAttachment.format = mSwapChainImageFormat;
    colorAttachment.samples = mMSAASamples;
    // Cleared on load, which is why CmdBeginRenderPass supplies a colour clear value at index 0.
    colorAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    colorAttachment.storeOp =
        multisampled ? VK_ATTACHMENT_STORE_OP_DONT_CARE : VK_ATTACHMENT_STORE_OP_STORE;
    colorAttachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    colorAttachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    colorAttachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // At one sample this attachment is the image that is presented or copied, so it ends in
    // PresentLayout(). With multisampling it stays in attachment layout, because only the resolve
    // target leaves the pass.
    colorAttachment.finalLayout =
        multisampled ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : PresentLayout();

    // The depth target is never read after the pass, so it is not stored.
    VkAttachmentDescription depthAttachment{};
    depthAttachment.format = FindDepthFormat();
    depthAttachment.samples = mMSAASamples;
    // Cleared to depth 1.0 by CmdBeginRenderPass, so every frame starts with nothing drawn in
    // front.
    depthAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depthAttachment.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depthAttachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    depthAttachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    depthAttachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    depthAttachment.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;

    // The multisampled colour resolves into the swap-chain image, which is then presented.
    VkAttachmentDescription resolveAttachment{};
    resolveAttachment.format = mSwapChainImageFormat;
    resolveAttachment.samples = VK_SAMPLE_COUNT_1_BIT;
    // The resolve overwrites every pixel, so the image's previous contents need not be loaded.
    resolveAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    resolveAttachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    resolveAttachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    resolveAttachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    resolveAttachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    resolveAttachment.finalLayout = PresentLayout();

    // Indices 0, 1 and 2 are positions in the attachments array below and in each framebuffer's
    // view list, so all three orders must stay in step.
    VkAttachmentReference colorRef{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference depthRef{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkAttachmentReference resolveRef{2, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};

    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colorRef;
    subpass.pDepthStencilAttachment = &depthRef;
    // Single-sample passes have no resolve attachment, and pResolveAttachments must then be null.
    subpass.pResolveAttachments = multisampled ? &resolveRef : nullptr;

    VkSubpassDependency dependency{};
    // Makes the pass's colour and depth writes wait for earlier work in those stages. This covers
    // the image-available semaphore wait at colour output and the reuse of the one shared depth
    // image by consecutive frames.
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    dependency.srcStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    dependency.srcAccessMask = 0;
    dependency.dstStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    dependency.dstAccessMask =
        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    // The renderer's own images are copied out right after the pass.
    VkSubpassDependency toCopy{};
    toCopy.srcSubpass = 0;
    toCopy.dstSubpass = VK_SUBPASS_EXTERNAL;
    toCopy.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    toCopy.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    toCopy.dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    toCopy.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    // The copy dependency comes second, so setting dependencyCount to 1 on the swap-chain path
    // drops exactly that one.
    const std::array<VkSubpassDependency, 2> dependencies{dependency, toCopy};

    const std::array<VkAttachmentDescription, 3> attachments{colorAttachment, depthAttachment,
                                                             resolveAttachment};
    VkRenderPassCreateInfo renderPassInfo{};
    renderPassInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    // At one sample only the first two entries, colour and depth, are used, and the resolve
    // description is ignored.
    renderPassInfo.attachmentCount = multisampled ? 3 : 2;
    renderPassInfo.pAttachments = attachments.data();
    renderPassInfo.subpassCount = 1;
    renderPassInfo.pSubpasses = &subpass;
    // Only the shared-memory path records a copy after the pass, so only that path needs the
    // pass's colour writes made visible to transfers.
    renderPassInfo.dependencyCount = PresentsThroughSharedMemory() ? 2 : 1;
    renderPassInfo.pDependencies = dependencies.data();

    ThrowIfFailed(vkCreateRenderPass(mLogicalDevice, &renderPassInfo, nullptr, &mRenderPass),
                  "failed to create render pass!");
}

VkFormat VulkanRenderer::FindDepthFormat() {
    // The render pass and the depth image both call this with the same candidates and the same
    // device, so they agree on the depth format.
    return FindSupportedFormat(
        {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT},
        VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT);
}

VkFormat VulkanRenderer::FindSupportedFormat(const std::vector<VkFormat>& candidates,
                                             VkImageTiling tiling, VkFormatFeatureFlags features) {
    // Format properties are read from mPhysicalDevice only for the formats VulkanSelection
    // actually asks about.
    return VulkanSelection::FindSupportedFormat(candidates, tiling, features, [&](VkFormat format) {
        VkFormatProperties props{};
        vkGetPhysicalDeviceFormatProperties(mPhysicalDevice, format, &props);
        return props;
    });
}

void VulkanRenderer::CreateColorResources() {
    // At one sample mColorImage and its view stay null; CleanupSwapChain checks for null, and
    // CreateFramebuffers does not use them then.
    if (mMSAASamples == VK_SAMPLE_COUNT_1_BIT) {
        return; // the swap-chain image is the colour target
    }
    // Transient: the multisampled colour only lives within the pass before it is resolved.
    CreateVulkanImage(mSwapChainExtent.width, mSwapChainExtent.height, 1, mMSAASamples,
                      mSwapChainImageFormat, VK_IMAGE_TILING_OPTIMAL,
                      VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT,
                      VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, mColorImage, mColorImageMemory);
    mColorImageView =
        CreateImageView(mColorImage, mSwapChainImageFormat, VK_IMAGE_ASPECT_COLOR_BIT, 1);
}

void VulkanRenderer::CreateDepthResources() {
    const VkFormat depthFormat = FindDepthFormat();
    // Uses the same sample count as the colour attachment, as Vulkan requires for attachments of
    // one subpass. A single depth image serves every framebuffer.
    CreateVulkanImage(mSwapChainExtent.width, mSwapChainExtent.height, 1, mMSAASamples, depthFormat,
                      VK_IMAGE_TILING_OPTIMAL, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT,
                      VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, mDepthImage, mDepthImageMemory);
    // The render pass takes the image from the undefined layout; no transition is needed.
    mDepthImageView = CreateImageView(mDepthImage, depthFormat, VK_IMAGE_ASPECT_DEPTH_BIT, 1);
}

void VulkanRenderer::CreateFramebuffers() {
    mSwapChainFramebuffers.resize(mSwapChainImageViews.size());
    for (size_t i = 0; i < mSwapChainImageViews.size(); ++i) {
        // One colour and one depth target serve every swap-chain image; at one sample the
        // swap-chain image itself is the colour attachment.
        const bool multisampled = mMSAASamples != VK_SAMPLE_COUNT_1_BIT;
        const std::array<VkImageView, 3> attachments =
            multisampled ? std::array<VkImageView, 3>{mColorImageView, mDepthImageView,
                                                      mSwapChainImageViews[i]}
                         : std::array<VkImageView, 3>{mSwapChainImageViews[i], mDepthImageView,
                                                      VK_NULL_HANDLE};
        VkFramebufferCreateInfo framebufferInfo{};
        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = mRenderPass;
        // Must match the render pass's attachmentCount: three with a resolve target, or two
        // without, in which case the trailing null view is never read.
        framebufferInfo.attachmentCount = multisampled ? 3 : 2;
        framebufferInfo.pAttachments = attachments.data();
        framebufferInfo.width = mSwapChainExtent.width;
        framebufferInfo.height = mSwapChainExtent.height;
        framebufferInfo.layers = 1;
        ThrowIfFailed(vkCreateFramebuffer(mLogicalDevice, &framebufferInfo, nullptr,
                                          &mSwapChainFramebuffers[i]),
                      "failed to create framebuffer!");
    }
}

// Destroys only what depends on the swap chain or its size. The command pool, sync objects, sprite
// sampler and device survive, so RecreateSwapChain can reuse them.
void VulkanRenderer::CleanupSwapChain() {
    // Handles are reset as they go, so a half-built or already cleaned chain is skipped.
    auto destroyView = [&](VkImageView& view) {
        if (view != VK_NULL_HANDLE) {
            vkDestroyImageView(mLogicalDevice, view, nullptr);
            view = VK_NULL_HANDLE;
        }
    };
    auto destroyImage = [&](VkImage& image, VkDeviceMemory& memory) {
        if (image != VK_NULL_HANDLE) {
            vkDestroyImage(mLogicalDevice, image, nullptr);
            image = VK_NULL_HANDLE;
        }
        if (memory != VK_NULL_HANDLE) {
            vkFreeMemory(mLogicalDevice, memory, nullptr);
            memory = VK_NULL_HANDLE;
        }
    };

    destroyView(mColorImageView);
    destroyImage(mColorImage, mColorImageMemory);
    destroyView(mDepthImageView);
    destroyImage(mDepthImage, mDepthImageMemory);

    // Framebuffers go before the image views and render pass they refer to.
    for (VkFramebuffer framebuffer : mSwapChainFramebuffers) {
        if (framebuffer != VK_NULL_HANDLE) {
            vkDestroyFramebuffer(mLogicalDevice, framebuffer, nullptr);
        }
    }
    mSwapChainFramebuffers.clear();

    // The frame command buffers were recorded against the old framebuffers, so they are freed back
    // to the pool; CreateCommandBuffers later allocates new ones.
    if (!mCommandBuffers.empty()) {
        vkFreeCommandBuffers(mLogicalDevice, mCommandPool,
                             static_cast<uint32_t>(mCommandBuffers.size()), mCommandBuffers.data());
        mCommandBuffers.clear();
    }

    if (mRenderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(mLogicalDevice, mRenderPass, nullptr);
        mRenderPass = VK_NULL_HANDLE;
    }

    for (VkImageView& view : mSwapChainImageViews) {
        destroyView(view);
    }
    mSwapChainImageViews.clear();

    // A null swap-chain handle means the own-image path was in use, or nothing was built, so those
    // images and their memory are destroyed here. Images of a real swap chain belong to it and go
    // with vkDestroySwapchainKHR.
    if (mSwapChain != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(mLogicalDevice, mSwapChain, nullptr);
        mSwapChain = VK_NULL_HANDLE;
    } else {
        for (size_t i = 0; i < mOwnImageMemories.size(); ++i) {
            destroyImage(mSwapChainImages[i], mOwnImageMemories[i]);
        }
    }
    // Readback buffers exist only on the own-image path; on the swap-chain path these lists are
    // empty and the loop does nothing.
    for (size_t i = 0; i < mReadbackBuffers.size(); ++i) {
        vkDestroyBuffer(mLogicalDevice, mReadbackBuffers[i], nullptr);
        // Freeing mapped memory unmaps it.
        vkFreeMemory(mLogicalDevice, mReadbackMemories[i], nullptr);
    }
    mOwnImageMemories.clear();
    mReadbackBuffers.clear();
    mReadbackMemories.clear();
    mReadbackPixels.clear();
    if (mSharedMemoryPresenter) {
        // The presenter's images are sized to the old extent; CreateSwapChain makes new ones at
        // the new size.
        mSharedMemoryPresenter->DestroyImages();
    }
    mSwapChainImages.clear();
    // With the images gone, CaptureFrame refuses until a frame has been presented on the new
    // chain.
    mPresentedImage = kNoImage;
}

void VulkanRenderer::RecreateSwapChain() {
    // A minimised window has no framebuffer: wait, processing events, until it is restored.
    // Events are waited for only then; with a usable size there may be none left to wait for.
    GLFWwindow* window = NativeWindow(mWindowSystem);
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    while (width == 0 || height == 0) {
        glfwWaitEvents();
        glfwGetFramebufferSize(window, &width, &height);
    }

    // Waits for all queued work before destroying objects the GPU might still use.
    vkDeviceWaitIdle(mLogicalDevice);
    CleanupSwapChain();

    // Observers hear of the release only after the device is idle and the old objects are gone.
    // They hear of the rebuild only after the render pass, targets, framebuffers and command
    // buffers exist again.
    for (size_t i = 0; i < mObservers.size(); ++i) {
        mObservers[i]->OnRenderResourcesRelease();
    }

    // Same order as in InitializeRenderer, without the command pool and sync objects, which are
    // reused unchanged.
    CreateSwapChain();
    CreateImageViews();
    CreateRenderPass();
    CreateColorResources();
    CreateDepthResources();
    CreateFramebuffers();
    CreateCommandBuffers();

    for (size_t i = 0; i < mObservers.size(); ++i) {
        mObservers[i]->OnRenderResourcesRebuild();
    }
}

// ---- Frame loop ----

void VulkanRenderer::CreateSyncObjects() {
    // One semaphore pair and one fence per frame slot. The lists are first filled with null
    // handles, so a failed creation leaves the entries not yet created null for ShutdownRenderer.
    mImageAvailableSemaphores.resize(MAX_FRAMES_IN_FLIGHT, VK_NULL_HANDLE);
    mRenderFinishedSemaphores.resize(MAX_FRAMES_IN_FLIGHT, VK_NULL_HANDLE);
    mInFlightFences.resize(MAX_FRAMES_IN_FLIGHT, VK_NULL_HANDLE);
    mImagesInFlight.assign(mSwapChainImages.size(), VK_NULL_HANDLE);

    VkSemaphoreCreateInfo semaphoreInfo{};

    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    // Created signalled so that the first wait on each slot returns at once.
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;

    // A failure in any of the three creations throws at once. Objects already created stay in the
    // lists and are destroyed by ShutdownRenderer.
    for (size_t i = 0; i < MAX_FRAMES_IN_FLIGHT; ++i) {
        if (vkCreateSemaphore(mLogicalDevice, &semaphoreInfo, nullptr,
                              &mImageAvailableSemaphores[i]) != VK_SUCCESS ||
            vkCreateSemaphore(mLogicalDevice, &semaphoreInfo, nullptr,
                              &mRenderFinishedSemaphores[i]) != VK_SUCCESS ||
            vkCreateFence(mLogicalDevice, &fenceInfo, nullptr, &mInFlightFences[i]) != VK_SUCCESS) {
            throw std::runtime_error("failed to create synchronization objects for a frame!");
        }
    }
}

bool VulkanRenderer::AcquireNextImage(uint32_t& imageIndex) {
    // Blocks until the GPU has finished the slot's previous submission, so the slot's command
    // buffer, and on the shared-memory path its image and readback buffer, can be reused.
    ThrowIfFailed(
        vkWaitForFences(mLogicalDevice, 1, &mInFlightFences[mCurrentFrame], VK_TRUE, UINT64_MAX),
        "failed to wait for a frame in flight!");

    if (PresentsThroughSharedMemory()) {
        // No acquire is needed: image i simply belongs to slot i. The image-available semaphore is
        // never signalled on this path, and SubmitAndPresent does not wait on it.
        imageIndex = static_cast<uint32_t>(mCurrentFrame);
        vkResetFences(mLogicalDevice, 1, &mInFlightFences[mCurrentFrame]);
        // Resetting a single command buffer is allowed because CreateCommandPool set the
        // reset-command-buffer flag.
        vkResetCommandBuffer(mCommandBuffers[mCurrentFrame], 0);
        return true;
    }

    // With no timeout the call blocks until an image is free. The slot's semaphore signals when
    // the image is really ready, and SubmitAndPresent makes the submission wait on it.
    const VkResult result = vkAcquireNextImageKHR(mLogicalDevice, mSwapChain, UINT64_MAX,
                                                  mImageAvailableSemaphores[mCurrentFrame],
                                                  VK_NULL_HANDLE, &imageIndex);
    if (result == VK_ERROR_OUT_OF_DATE_KHR) {
        // The fence is still signalled and the slot does not advance.
        RecreateSwapChain();
        return false;
    }
    // A suboptimal image is still presentable; the present reports it again.
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR) {
        throw std::runtime_error("failed to acquire swap chain image!");
    }

    // Reset only now: after an out-of-date acquire nothing would signal the fence again.
    vkResetFences(mLogicalDevice, 1, &mInFlightFences[mCurrentFrame]);
    vkResetCommandBuffer(mCommandBuffers[mCurrentFrame], 0);
    return true;
}

// Starts recording as well as the render pass. The buffer must therefore have been reset, as
// AcquireNextImage does, and must not be recording already.
void VulkanRenderer::CmdBeginRenderPass(VkCommandBuffer commandBuffer, uint32_t imageIndex) {
    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = 0;
    beginInfo.pInheritanceInfo = nullptr;
    ThrowIfFailed(vkBeginCommandBuffer(commandBuffer, &beginInfo),
                  "failed to begin recording command buffer!");

    // Opaque black colour, far depth; the resolve attachment is not cleared.
    std::array<VkClearValue, 2> clearValues{};
    clearValues[0].color = {{0.0f, 0.0f, 0.0f, 1.0f}};
    clearValues[1].depthStencil = {1.0f, 0};

    VkRenderPassBeginInfo renderPassInfo{};

    renderPassInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    renderPassInfo.renderPass = mRenderPass;
    // Each framebuffer wraps one image view, so imageIndex picks the one that targets the acquired
    // image.
    renderPassInfo.framebuffer = mSwapChainFramebuffers[imageIndex];
    renderPassInfo.renderArea.offset = {0, 0};
    renderPassInfo.renderArea.extent = mSwapChainExtent;
    renderPassInfo.clearValueCount = static_cast<uint32_t>(clearValues.size());
    renderPassInfo.pClearValues = clearValues.data();
    // Pipelines carry viewport and scissor as static state, so none is recorded here.
    vkCmdBeginRenderPass(commandBuffer, &renderPassInfo, VK_SUBPASS_CONTENTS_INLINE);
}

// Records a pass with nothing drawn in it, so the frame is only the clear colour, plus the
// readback copy on the shared-memory path.
void VulkanRenderer::RecordCommandBuffer(VkCommandBuffer commandBuffer, uint32_t imageIndex) {
    CmdBeginRenderPass(commandBuffer, imageIndex);
    vkCmdEndRenderPass(commandBuffer);
    RecordPresentCopy(commandBuffer, imageIndex);
    ThrowIfFailed(vkEndCommandBuffer(commandBuffer), "failed to record command buffer!");
}

bool VulkanRenderer::BeginFrame() {
    // First of four calls in a caller-driven frame: BeginFrame, BeginRenderPass, EndRenderPass and
    // EndFrame, with the caller's draws between the middle two. After a false return the chain was
    // rebuilt and neither fence nor command buffer was reset, so the caller must skip the rest of
    // that frame.
    return AcquireNextImage(mImageIndex);
}

void VulkanRenderer::BeginRenderPass() {
    // Uses the image index stored by BeginFrame and the current slot's command buffer. Draws
    // recorded until EndRenderPass go into that buffer.
    CmdBeginRenderPass(mCommandBuffers[mCurrentFrame], mImageIndex);
}

void VulkanRenderer::EndRenderPass() {
    vkCmdEndRenderPass(mCommandBuffers[mCurrentFrame]);
}

void VulkanRenderer::EndFrame() {
    // The readback copy must come after the pass has ended and before the buffer is closed; on the
    // swap-chain path the call records nothing.
    RecordPresentCopy(mCommandBuffers[mCurrentFrame], mImageIndex);
    ThrowIfFailed(vkEndCommandBuffer(mCommandBuffers[mCurrentFrame]),
                  "failed to record command buffer!");
    SubmitAndPresent(mImageIndex);
}

void VulkanRenderer::DrawFrame() {
    uint32_t imageIndex = 0;
    // A false result means the chain was just rebuilt, and the slot stays the same for the next
    // call.
    if (!AcquireNextImage(imageIndex)) {
        return;
    }
    RecordCommandBuffer(mCommandBuffers[mCurrentFrame], imageIndex);
    SubmitAndPresent(imageIndex);
}

void VulkanRenderer::RecordPresentCopy(VkCommandBuffer commandBuffer, uint32_t imageIndex) {
    // On the swap-chain path nothing is copied; presentation goes through vkQueuePresentKHR
    // instead.
    if (!PresentsThroughSharedMemory()) {
        return;
    }
    // The pass left the image in transfer-source layout, its writes made visible to transfers.
    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {mSwapChainExtent.width, mSwapChainExtent.height, 1};
    // On this path imageIndex equals the slot index. Each slot therefore copies into its own
    // buffer, and slots in flight never share one.
    vkCmdCopyImageToBuffer(commandBuffer, mSwapChainImages[imageIndex],
                           VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, mReadbackBuffers[imageIndex], 1,
                           &region);
    // Makes the copy's writes visible to host reads once the slot's fence signals. The memory is
    // host-coherent, so no invalidate is needed before reading.
    VkBufferMemoryBarrier toHost{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = mReadbackBuffers[imageIndex];
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT,
                         0, 0, nullptr, 1, &toHost, 0, nullptr);
}

void VulkanRenderer::PresentThroughSharedMemory(uint32_t imageIndex) {
    // Waits on the fence submitted just before, so on this path the CPU waits for each frame to
    // finish before presenting it, and consecutive frames do not overlap on the GPU.
    ThrowIfFailed(
        vkWaitForFences(mLogicalDevice, 1, &mInFlightFences[mCurrentFrame], VK_TRUE, UINT64_MAX),
        "failed to wait for a frame in flight!");
    // Same byte count as the readback buffer: width × height × 4.
    const size_t size = static_cast<size_t>(mSwapChainExtent.width) * mSwapChainExtent.height * 4;
    // Copies the finished pixels into the memory BeginWrite returns for that image, and only then
    // asks the presenter to show it.
    std::memcpy(mSharedMemoryPresenter->BeginWrite(imageIndex), mReadbackPixels[imageIndex], size);
    mSharedMemoryPresenter->Present(imageIndex);
}

// Submits the current slot's command buffer with the slot's fence. It then presents through the
// swap chain or through shared memory, rebuilds the chain when needed, and advances the slot.
void VulkanRenderer::SubmitAndPresent(uint32_t imageIndex) {
    // The renderer's own images are neither acquired nor presented through the swap chain, so
    // they take no semaphores.
    const bool swapChain = !PresentsThroughSharedMemory();
    const VkSemaphore waitSemaphores[] = {mImageAvailableSemaphores[mCurrentFrame]};
    // Only colour output waits for the acquired image, so earlier stages of the frame may start
    // before the presentation engine releases it.
    const VkPipelineStageFlags waitStages[] = {VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT};
    const VkSemaphore signalSemaphores[] = {mRenderFinishedSemaphores[mCurrentFrame]};

    VkSubmitInfo submitInfo{};

    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    // With zero counts the semaphore arrays are ignored, which leaves this path's unused
    // semaphores untouched.
    submitInfo.waitSemaphoreCount = swapChain ? 1 : 0;
    submitInfo.pWaitSemaphores = waitSemaphores;
    submitInfo.pWaitDstStageMask = waitStages;
    submitInfo.commandBufferCount = 1;
    submitInfo.pCommandBuffers = &mCommandBuffers[mCurrentFrame];
    submitInfo.signalSemaphoreCount = swapChain ? 1 : 0;
    submitInfo.pSignalSemaphores = signalSemaphores;
    ThrowIfFailed(vkQueueSubmit(mGraphicsQueue, 1, &submitInfo, mInFlightFences[mCurrentFrame]),
                  "failed to submit draw command buffer!");

    VkResult result = VK_SUCCESS;
    if (swapChain) {
        VkPresentInfoKHR presentInfo{};

        presentInfo.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        presentInfo.waitSemaphoreCount = 1;
        // The present waits on the render-finished semaphore that the submit above signals.
        presentInfo.pWaitSemaphores = signalSemaphores;
        presentInfo.swapchainCount = 1;
        presentInfo.pSwapchains = &mSwapChain;
        presentInfo.pImageIndices = &imageIndex;
        presentInfo.pResults = nullptr;
        result = vkQueuePresentKHR(mPresentQueue, &presentInfo);
    } else {
        PresentThroughSharedMemory(imageIndex);
    }
    // Only a frame that really reached the presentation engine becomes the capture source. On the
    // shared-memory path result stays VK_SUCCESS, so every frame qualifies.
    if (result == VK_SUCCESS || result == VK_SUBOPTIMAL_KHR) {
        mPresentedImage = imageIndex;
    }

    // A resize reported by the window system causes a rebuild even when presenting succeeded, on
    // both paths. The flag is cleared first, so the same resize is not handled twice.
    if (result == VK_ERROR_OUT_OF_DATE_KHR || result == VK_SUBOPTIMAL_KHR ||
        mWindowSystem.IsFramebufferResized()) {
        mWindowSystem.ResetFramebufferResizedFlag();
        RecreateSwapChain();
    } else if (result != VK_SUCCESS) {
        throw std::runtime_error("failed to present swap chain image!");
    }

    // The slot advances even after a rebuild; with a count of 2, for instance, slots run 0, 1, 0,
    // 1. The fence submitted above makes the next use of this slot wait for this frame.
    mCurrentFrame = (mCurrentFrame + 1) % MAX_FRAMES_IN_FLIGHT;
}

VkSampler VulkanRenderer::GetSpriteSampler() {
    // Created on first request with the device's cached features and properties, and kept until
    // ShutdownRenderer; swap-chain rebuilds leave it alone.
    if (mSpriteSampler == VK_NULL_HANDLE) {
        VkSamplerCreateInfo info = VulkanTextureResources::SamplerCreateInfo(
            mPhysDevSupportedFeatures, mPhysicalDeviceProperties, 1);
        // Anisotropic filtering is switched off here regardless of what the device supports.
        info.anisotropyEnable = VK_FALSE;
        info.maxAnisotropy = 1.0f;
        // Every texture's whole mip chain.
        info.maxLod = VK_LOD_CLAMP_NONE;
        ThrowIfFailed(vkCreateSampler(mLogicalDevice, &info, nullptr, &mSpriteSampler),
                      "failed to create texture sampler!");
    }
    return mSpriteSampler;
}

void VulkanRenderer::WaitIdle() {
    // Does nothing before the device exists or after ShutdownRenderer, which resets the handle.
    if (mLogicalDevice != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(mLogicalDevice);
    }
}

namespace {

// Where R, G and B sit in a pixel of a capturable swap-chain format; false for other formats.
bool ChannelOrder(VkFormat format, std::array<size_t, 3>& order) {
    // sRGB and UNORM variants share an order because only the byte layout matters here, and no
    // colour conversion is made. Example: a BGRA pixel with bytes 10, 20, 30, 255 gives order {2,
    // 1, 0}, so red reads 30, green 20 and blue 10.
    switch (format) {
    case VK_FORMAT_B8G8R8A8_UNORM:
    case VK_FORMAT_B8G8R8A8_SRGB:
        order = {2, 1, 0};
        return true;
    case VK_FORMAT_R8G8B8A8_UNORM:
    case VK_FORMAT_R8G8B8A8_SRGB:
        order = {0, 1, 2};
        return true;
    default:
        return false;
    }
}

} // namespace

ImageData VulkanRenderer::CaptureFrame() {
    // The checks reject, in order, images that cannot be a transfer source, a chain with nothing
    // presented yet and unsupported formats, all before any Vulkan object is created.
    if (!bSwapChainReadable) {
        throw std::runtime_error(
            "cannot capture the frame: the surface does not allow swap-chain images as a transfer "
            "source (VK_IMAGE_USAGE_TRANSFER_SRC_BIT); render into an image of your own and read "
            "that back instead");
    }
    if (mPresentedImage == kNoImage) {
        throw std::runtime_error(
            "cannot capture the frame: no frame has been presented since the swap chain was "
            "built; draw a frame first");
    }
    std::array<size_t, 3> order{};
    if (!ChannelOrder(mSwapChainImageFormat, order)) {
        throw std::runtime_error("cannot capture the frame: swap-chain format " +
                                 std::to_string(mSwapChainImageFormat) +
                                 " is not 8-bit RGBA or BGRA");
    }

    const uint32_t width = mSwapChainExtent.width;
    const uint32_t height = mSwapChainExtent.height;
    // For 1920 by 1080 this is 1920 × 1080 × 4 = 8,294,400 bytes; the width is widened before
    // multiplying.
    const VkDeviceSize size = static_cast<VkDeviceSize>(width) * height * 4;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                 VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, buffer,
                 memory);
    // Destroys the staging buffer and frees its memory on every exit from this scope, including
    // the exceptions thrown further down.
    struct Release {
        VkDevice device;
        VkBuffer buffer;
        VkDeviceMemory memory;
        ~Release() {
            vkDestroyBuffer(device, buffer, nullptr);
            vkFreeMemory(device, memory, nullptr);
        }
    } release{mLogicalDevice, buffer, memory};

    // The frames in flight must be done with the image before it is read.
    ThrowIfFailed(vkDeviceWaitIdle(mLogicalDevice),
                  "cannot capture the frame: waiting for the device failed!");
    // mPresentedImage is the index of the last image SubmitAndPresent saw reach the screen, so the
    // capture shows that frame.
    const VkImage image = mSwapChainImages[mPresentedImage];
    VkCommandBuffer commandBuffer = BeginSingleTimeCommand();

    VkImageMemoryBarrier toTransfer{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    toTransfer.srcAccessMask = 0;
    toTransfer.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    // Must name the layout the pass left the image in, which is PresentLayout(), the same value
    // used as the render pass's final layout.
    toTransfer.oldLayout = PresentLayout();
    toTransfer.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    toTransfer.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toTransfer.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toTransfer.image = image;
    toTransfer.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // Top-of-pipe with no source access is enough, because the device was already idle when
    // recording began.
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                         VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &toTransfer);

    VkBufferImageCopy region{};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1,
                           &region);

    // Back to the layout the presentation engine left it in.
    VkImageMemoryBarrier toPresent = toTransfer;
    toPresent.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    toPresent.dstAccessMask = 0;
    toPresent.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    toPresent.newLayout = PresentLayout();
    VkBufferMemoryBarrier toHost{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = buffer;
    toHost.size = VK_WHOLE_SIZE;
    // Host stage as destination lets the mapped read below see the copied bytes.
    // EndSingleTimeCommand waits for the queue, so the copy is complete when it returns.
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_HOST_BIT | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                         nullptr, 1, &toHost, 1, &toPresent);
    EndSingleTimeCommand(commandBuffer);

    void* mapped = nullptr;
    ThrowIfFailed(vkMapMemory(mLogicalDevice, memory, 0, size, 0, &mapped),
                  "failed to map the frame capture buffer!");
    const auto* bytes = static_cast<const uint8_t*>(mapped);
    ImageData frame(width, height);
    for (uint32_t y = 0; y < height; ++y) {
        // Rows are tightly packed, so row y starts at byte y × width × 4; for example, row 2 of a
        // 640-wide image starts at byte 5120.
        const uint8_t* pixel = bytes + static_cast<size_t>(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x, pixel += 4) {
            // The window shows the frame opaque whatever alpha the drawing left.
            frame.SetPixel(x, y, Color(pixel[order[0]], pixel[order[1]], pixel[order[2]], 255));
        }
    }
    // Unmapped before Release frees the memory at scope exit.
    vkUnmapMemory(mLogicalDevice, memory);
    return frame;
}

void VulkanRenderer::ShutdownRenderer() {
    // Tears down in reverse creation order and resets each handle, so a second call finds nothing
    // left and does nothing. The presenter is reset only after the device is gone, and the
    // messenger and surface go before the instance they belong to.
    if (mLogicalDevice != VK_NULL_HANDLE) {
        CleanupSwapChain();
        // Sized by the fence list, which CreateSyncObjects fills to the same length as both
        // semaphore lists.
        for (size_t i = 0; i < mInFlightFences.size(); ++i) {
            vkDestroySemaphore(mLogicalDevice, mRenderFinishedSemaphores[i], nullptr);
            vkDestroySemaphore(mLogicalDevice, mImageAvailableSemaphores[i], nullptr);
            vkDestroyFence(mLogicalDevice, mInFlightFences[i], nullptr);
        }
        mRenderFinishedSemaphores.clear();
        mImageAvailableSemaphores.clear();
        mInFlightFences.clear();
        mImagesInFlight.clear();

        if (mCommandPool != VK_NULL_HANDLE) {
            // Destroying the pool also frees any command buffers still allocated from it.
            vkDestroyCommandPool(mLogicalDevice, mCommandPool, nullptr);
            mCommandPool = VK_NULL_HANDLE;
        }
        if (mSpriteSampler != VK_NULL_HANDLE) {
            vkDestroySampler(mLogicalDevice, mSpriteSampler, nullptr);
            mSpriteSampler = VK_NULL_HANDLE;
        }
        // Every object made from the device has been destroyed by this point; the queues go with
        // the device, so their handles are only cleared.
        vkDestroyDevice(mLogicalDevice, nullptr);
        mSharedMemoryPresenter.reset();
        mLogicalDevice = VK_NULL_HANDLE;
        mGraphicsQueue = VK_NULL_HANDLE;
        mPresentQueue = VK_NULL_HANDLE;
    }
    if (mInstance != VK_NULL_HANDLE) {
        if (mDebugMessenger != VK_NULL_HANDLE) {
            DestroyDebugUtilsMessengerEXT(mInstance, mDebugMessenger, nullptr);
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

void VulkanRenderer::RegisterObserver(IRendererObserver* observer) {
    // A second registration of the same pointer is ignored, so each observer is notified once per
    // event. The renderer does not own the observers.
    if (std::find(mObservers.begin(), mObservers.end(), observer) == mObservers.end()) {
        mObservers.push_back(observer);
    }
}

void VulkanRenderer::UnregisterObserver(IRendererObserver* observer) {
    // Removes every copy of the pointer; a pointer that was never registered leaves the list
    // unchanged.
    mObservers.erase(std::remove(mObservers.begin(), mObservers.end(), observer), mObservers.end());
}

// Backends build through the renderer; providing one does not change the renderer.
IRenderResources* VulkanRenderer::ProvideRenderResources() const {
    // Returns a new heap object on every call and keeps no pointer to it, so the caller decides
    // how long it lives.
    return new VulkanRenderResources(const_cast<VulkanRenderer*>(this));
}

ITextureRenderResources* VulkanRenderer::ProvideTextureRenderResources() const {
    // Like ProvideRenderResources: a new object each call, not kept by the renderer.
    return new VulkanTextureResources(const_cast<VulkanRenderer*>(this));
}

IMaterialRenderResources* VulkanRenderer::ProvideMaterialRenderResources() const {
    // Like ProvideRenderResources: a new object each call, not kept by the renderer.
    return new VulkanMaterialResources(const_cast<VulkanRenderer*>(this));
}

IMeshRenderResources* VulkanRenderer::ProvideMeshRenderResources() const {
    // Like ProvideRenderResources: a new object each call, not kept by the renderer.
    return new VulkanMeshResources(const_cast<VulkanRenderer*>(this));
}

// ---- Command buffers, memory and transfer helpers ----

void VulkanRenderer::CreateCommandPool() {
    const QueueFamilyIndices indices = FindQueueFamilies(mPhysicalDevice);
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Frame command buffers are reset one by one every frame.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    // Frame and single-time command buffers all come from this pool, so they may only be submitted
    // to queues of the graphics family.
    poolInfo.queueFamilyIndex = *indices.graphicsFamily;
    ThrowIfFailed(vkCreateCommandPool(mLogicalDevice, &poolInfo, nullptr, &mCommandPool),
                  "failed to create command pool!");
}

void VulkanRenderer::CreateCommandBuffers() {
    // Exactly one primary buffer per frame slot, indexed by mCurrentFrame.
    mCommandBuffers.resize(MAX_FRAMES_IN_FLIGHT);
    VkCommandBufferAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocInfo.commandPool = mCommandPool;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = static_cast<uint32_t>(mCommandBuffers.size());
    if (vkAllocateCommandBuffers(mLogicalDevice, &allocInfo, mCommandBuffers.data()) !=
        VK_SUCCESS) {
        // Cleared so CleanupSwapChain does not try to free handles that were never allocated.
        mCommandBuffers.clear();
        throw std::runtime_error("failed to allocate command buffers!");
    }
}

// Allocates a throwaway primary buffer from the frame pool and starts recording it for a single
// submission. Every caller pairs this with EndSingleTimeCommand, which submits and frees the
// buffer.
VkCommandBuffer VulkanRenderer::BeginSingleTimeCommand() {
    VkCommandBufferAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandPool = mCommandPool;
    allocInfo.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(mLogicalDevice, &allocInfo, &commandBuffer);

    VkCommandBufferBeginInfo beginInfo{};

    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commandBuffer, &beginInfo);
    return commandBuffer;
}

void VulkanRenderer::EndSingleTimeCommand(VkCommandBuffer commandBuffer) {
    vkEndCommandBuffer(commandBuffer);
    VkSubmitInfo submitInfo{};
    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submitInfo.commandBufferCount = 1;
    submitInfo.pCommandBuffers = &commandBuffer;
    // Submitted without a fence or semaphores; the wait below is the only synchronisation.
    vkQueueSubmit(mGraphicsQueue, 1, &submitInfo, VK_NULL_HANDLE);
    // Waiting for the whole queue keeps every helper synchronous for its caller.
    vkQueueWaitIdle(mGraphicsQueue);
    // Freed only after the queue is idle, when the buffer is no longer pending.
    vkFreeCommandBuffers(mLogicalDevice, mCommandPool, 1, &commandBuffer);
}

// Creates an exclusive buffer, allocates memory of a type matching properties and binds it at
// offset 0. On success the caller owns both handles.
void VulkanRenderer::CreateBuffer(VkDeviceSize size, VkBufferUsageFlags usage,
                                  VkMemoryPropertyFlags properties, VkBuffer& buffer,
                                  VkDeviceMemory& bufferMemory) {
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = size;
    bufferInfo.usage = usage;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ThrowIfFailed(vkCreateBuffer(mLogicalDevice, &bufferInfo, nullptr, &buffer),
                  "failed to create vertex buffer!");

    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(mLogicalDevice, buffer, &requirements);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The size comes from the memory requirements, which can exceed size because of alignment.
    allocInfo.allocationSize = requirements.size;
    try {
        allocInfo.memoryTypeIndex = FindMemoryType(requirements.memoryTypeBits, properties);
        ThrowIfFailed(vkAllocateMemory(mLogicalDevice, &allocInfo, nullptr, &bufferMemory),
                      "failed to allocate vertex buffer memory!");
    } catch (...) {
        // The caller gets no handle to release, so the half-made buffer must not outlive us.
        vkDestroyBuffer(mLogicalDevice, buffer, nullptr);
        buffer = VK_NULL_HANDLE;
        throw;
    }
    vkBindBufferMemory(mLogicalDevice, buffer, bufferMemory, 0);
}

uint32_t VulkanRenderer::FindMemoryType(uint32_t typeFilter, VkMemoryPropertyFlags properties) {
    VkPhysicalDeviceMemoryProperties memoryProperties{};
    vkGetPhysicalDeviceMemoryProperties(mPhysicalDevice, &memoryProperties);
    return VulkanSelection::FindMemoryType(memoryProperties, typeFilter, properties);
}

// Copies size bytes from offset 0 to offset 0 and returns only when the queue is idle, so
// dstBuffer can be used at once.
void VulkanRenderer::CopyBuffer(VkBuffer srcBuffer, VkBuffer dstBuffer, VkDeviceSize size) {
    VkCommandBuffer commandBuffer = BeginSingleTimeCommand();
    VkBufferCopy copyRegion{};
    copyRegion.srcOffset = 0;
    copyRegion.dstOffset = 0;
    copyRegion.size = size;
    vkCmdCopyBuffer(commandBuffer, srcBuffer, dstBuffer, 1, &copyRegion);
    EndSingleTimeCommand(commandBuffer);
}

bool VulkanRenderer::HasStencilComponent(VkFormat format) {
    return VulkanSelection::HasStencilComponent(format);
}

void VulkanRenderer::TransitionImageLayout(VkImage image, VkFormat format, VkImageLayout oldLayout,
                                           VkImageLayout newLayout, uint32_t mipmapLevels) {
    // Decided before any command buffer exists, so an unsupported pair leaves nothing behind.
    const LayoutTransition transition =
        VulkanSelection::ChooseLayoutTransition(oldLayout, newLayout);

    VkCommandBuffer commandBuffer = BeginSingleTimeCommand();
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.oldLayout = oldLayout;
    barrier.newLayout = newLayout;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // The aspect comes from the format and target layout, so depth images get a depth aspect
    // rather than colour.
    barrier.subresourceRange.aspectMask = VulkanSelection::TransitionAspectMask(format, newLayout);
    barrier.subresourceRange.baseMipLevel = 0;
    barrier.subresourceRange.levelCount = mipmapLevels;
    barrier.subresourceRange.baseArrayLayer = 0;
    barrier.subresourceRange.layerCount = 1;
    barrier.srcAccessMask = transition.srcAccessMask;
    barrier.dstAccessMask = transition.dstAccessMask;
    vkCmdPipelineBarrier(commandBuffer, transition.srcStage, transition.dstStage, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    EndSingleTimeCommand(commandBuffer);
}

void VulkanRenderer::CopyBufferToImage(VkBuffer buffer, VkImage image, uint32_t width,
                                       uint32_t height) {
    // The image must already be in transfer-destination layout, for instance after
    // TransitionImageLayout, and only mip level 0 is written. The call returns when the copy has
    // finished.
    VkCommandBuffer commandBuffer = BeginSingleTimeCommand();
    VkBufferImageCopy region{};
    // Row length and image height 0: the pixels are tightly packed.
    region.bufferOffset = 0;
    region.bufferRowLength = 0;
    region.bufferImageHeight = 0;
    region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    region.imageSubresource.mipLevel = 0;
    region.imageSubresource.baseArrayLayer = 0;
    region.imageSubresource.layerCount = 1;
    region.imageOffset = {0, 0, 0};
    region.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(commandBuffer, buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                           &region);
    EndSingleTimeCommand(commandBuffer);
}

// Builds the mip chain on the GPU, blitting each level from the one above with linear filtering.
// Every level must be in transfer-destination layout on entry, and every level leaves in
// shader-read layout.
void VulkanRenderer::GenerateMipmaps(VkImage image, VkFormat imageFormat, int32_t texWidth,
                                     int32_t texHeight, uint32_t mipLevels) {
    VkFormatProperties formatProperties{};
    vkGetPhysicalDeviceFormatProperties(mPhysicalDevice, imageFormat, &formatProperties);
    // Linear blits need linear filtering support for optimal tiling; without it the call throws
    // before any command buffer is allocated.
    if (!(formatProperties.optimalTilingFeatures &
          VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT)) {
        throw std::runtime_error("texture image format does not support linear blitting!");
    }

    VkCommandBuffer commandBuffer = BeginSingleTimeCommand();
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.image = image;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    barrier.subresourceRange.baseArrayLayer = 0;
    barrier.subresourceRange.layerCount = 1;
    // The barrier covers one level at a time; the lambda below moves baseMipLevel for each
    // transition.
    barrier.subresourceRange.levelCount = 1;

    auto transitionLevel = [&](uint32_t level, VkImageLayout oldLayout, VkImageLayout newLayout,
                               VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                               VkPipelineStageFlags dstStage) {
        barrier.subresourceRange.baseMipLevel = level;
        barrier.oldLayout = oldLayout;
        barrier.newLayout = newLayout;
        barrier.srcAccessMask = srcAccess;
        barrier.dstAccessMask = dstAccess;
        // The source stage is always transfer, because the work waited on is either a blit or the
        // earlier upload copy.
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, dstStage, 0, 0, nullptr,
                             0, nullptr, 1, &barrier);
    };

    for (const MipBlit& step : VulkanSelection::MipBlits(texWidth, texHeight, mipLevels)) {
        // step.level is the level being written. Its source is the level just above, which the
        // previous step or the level-0 upload has finished writing and which is now turned into a
        // blit source.
        const uint32_t source = step.level - 1;
        transitionLevel(source, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                        VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                        VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);

        VkImageBlit blit{};
        blit.srcOffsets[0] = {0, 0, 0};
        blit.srcOffsets[1] = {step.srcWidth, step.srcHeight, 1};
        blit.srcSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        blit.srcSubresource.mipLevel = source;
        blit.srcSubresource.baseArrayLayer = 0;
        blit.srcSubresource.layerCount = 1;
        blit.dstOffsets[0] = {0, 0, 0};
        blit.dstOffsets[1] = {step.dstWidth, step.dstHeight, 1};
        blit.dstSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
        blit.dstSubresource.mipLevel = step.level;
        blit.dstSubresource.baseArrayLayer = 0;
        blit.dstSubresource.layerCount = 1;
        vkCmdBlitImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);

        // Once read, a source level is final, so it moves straight to shader-read for the fragment
        // shader.
        transitionLevel(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
                        VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    }

    // The last level is only ever written, never a blit source, so it is still in
    // transfer-destination layout and is moved to shader-read here.
    transitionLevel(mipLevels - 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                    VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    EndSingleTimeCommand(commandBuffer);
}

// Creates a 2D, single-layer image with undefined initial contents and binds memory at offset 0.
// On success the caller owns both handles; if allocation fails the image is destroyed and the
// handle reset before the exception propagates.
void VulkanRenderer::CreateVulkanImage(uint32_t width, uint32_t height, uint32_t mipmapLevels,
                                       VkSampleCountFlagBits numSamples, VkFormat format,
                                       VkImageTiling tiling, VkImageUsageFlags usage,
                                       VkMemoryPropertyFlags properties, VkImage& image,
                                       VkDeviceMemory& imageMemory) {
    VkImageCreateInfo imageInfo{};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.extent = {width, height, 1};
    imageInfo.mipLevels = mipmapLevels;
    imageInfo.arrayLayers = 1;
    imageInfo.format = format;
    imageInfo.tiling = tiling;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    imageInfo.usage = usage;
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.samples = numSamples;
    imageInfo.flags = 0;
    ThrowIfFailed(vkCreateImage(mLogicalDevice, &imageInfo, nullptr, &image),
                  "failed to create image!");

    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(mLogicalDevice, image, &requirements);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    try {
        allocInfo.memoryTypeIndex = FindMemoryType(requirements.memoryTypeBits, properties);
        ThrowIfFailed(vkAllocateMemory(mLogicalDevice, &allocInfo, nullptr, &imageMemory),
                      "failed to allocate image memory!");
    } catch (...) {
        vkDestroyImage(mLogicalDevice, image, nullptr);
        image = VK_NULL_HANDLE;
        throw;
    }
    vkBindImageMemory(mLogicalDevice, image, imageMemory, 0);
}

// Returns a 2D view of mip levels 0 to mipmapLevels - 1 of layer 0 with identity swizzle; the
// caller destroys it.
VkImageView VulkanRenderer::CreateImageView(VkImage image, VkFormat format,
                                            VkImageAspectFlags aspectFlags, uint32_t mipmapLevels) {
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = format;
    viewInfo.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                           VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
    viewInfo.subresourceRange.aspectMask = aspectFlags;
    viewInfo.subresourceRange.baseMipLevel = 0;
    viewInfo.subresourceRange.levelCount = mipmapLevels;
    viewInfo.subresourceRange.baseArrayLayer = 0;
    viewInfo.subresourceRange.layerCount = 1;

    VkImageView imageView = VK_NULL_HANDLE;
    ThrowIfFailed(vkCreateImageView(mLogicalDevice, &viewInfo, nullptr, &imageView),
                  "failed to create texture image view!");
    return imageView;
}

// ---- Material pipelines ----

template <> VkVertexInputBindingDescription VulkanRenderer::GetBindingDescription<Vertex2D>() {
    // Binding 0, with the stride of one whole vertex, advancing once per vertex; every attribute
    // list below uses binding 0 to match.
    return {0, sizeof(Vertex2D), VK_VERTEX_INPUT_RATE_VERTEX};
}

template <>
VkVertexInputBindingDescription
VulkanRenderer::GetBindingDescription<VertexPositionColorTextureNormalTangent>() {
    return {0, sizeof(VertexPositionColorTextureNormalTangent), VK_VERTEX_INPUT_RATE_VERTEX};
}

template <>
std::vector<VkVertexInputAttributeDescription>
VulkanRenderer::GetAttributeDescriptions<Vertex2D>() {
    // Locations 0 to 2 must match the vertex shader's input locations; a 2D position is two
    // floats.
    return {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(Vertex2D, position)},
        {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(Vertex2D, color)},
        {2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(Vertex2D, textureCoordinates)},
    };
}

template <>
std::vector<VkVertexInputAttributeDescription>
VulkanRenderer::GetAttributeDescriptions<VertexPositionColorTexture>() {
    using V = VertexPositionColorTexture;
    // Same locations as the 2D layout, with a three-float position.
    return {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(V, position)},
        {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(V, color)},
        {2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(V, textureCoordinates)},
    };
}

template <>
std::vector<VkVertexInputAttributeDescription>
VulkanRenderer::GetAttributeDescriptions<VertexPositionColorTextureNormalTangent>() {
    using V = VertexPositionColorTextureNormalTangent;
    // Normal and tangent follow the shared first three attributes at locations 3 and 4.
    return {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(V, position)},
        {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(V, color)},
        {2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(V, textureCoordinates)},
        {3, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(V, normal)},
        {4, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(V, tangent)},
    };
}

VkDescriptorSetLayout VulkanRenderer::CreateDescriptorSetLayout(Material* material) {
    // The material is dereferenced and must not be null. The returned layout belongs to the
    // caller, and CreateGraphicsPipeline takes it as descriptorSetLayout.
    const std::vector<VkDescriptorSetLayoutBinding> bindings =
        VulkanPipelineState::DescriptorBindings(*material);

    VkDescriptorSetLayoutCreateInfo layoutInfo{};

    layoutInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    layoutInfo.bindingCount = static_cast<uint32_t>(bindings.size());
    layoutInfo.pBindings = bindings.data();

    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    ThrowIfFailed(vkCreateDescriptorSetLayout(mLogicalDevice, &layoutInfo, nullptr, &layout),
                  "failed to create descriptor set layout!");
    return layout;
}

bool VulkanRenderer::LooksLikeSpirv(const std::vector<char>& code) {
    // SPIR-V is a stream of 32-bit words opening with a five-word header whose first word is the
    // magic number; anything else is invalid input to Vulkan, which drivers need not survive.
    constexpr uint32_t kSpirvMagic = 0x07230203;
    constexpr size_t kSpirvHeaderBytes = 5 * sizeof(uint32_t);
    // Example: a 22-byte buffer fails the word-size test, and a 16-byte buffer is shorter than the
    // 20-byte header. A 20-byte buffer passes only if its first word, read in host byte order,
    // equals the magic number.
    if (code.size() < kSpirvHeaderBytes || code.size() % sizeof(uint32_t) != 0) {
        return false;
    }
    uint32_t magic = 0;
    // memcpy reads the first word without an unaligned or type-punned access.
    std::memcpy(&magic, code.data(), sizeof(magic));
    return magic == kSpirvMagic;
}

VkShaderModule VulkanRenderer::CreateShaderModule(std::vector<char>& code) {
    // Rejected input throws before Vulkan sees it. codeSize is given in bytes, and LooksLikeSpirv
    // has already ensured it is a non-zero multiple of four.
    if (!LooksLikeSpirv(code)) {
        throw std::runtime_error("failed to create shader module!");
    }
    VkShaderModuleCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    createInfo.codeSize = code.size();
    // The vector's storage comes from operator new, aligned for any fundamental type.
    createInfo.pCode = reinterpret_cast<const uint32_t*>(code.data());

    VkShaderModule shaderModule = VK_NULL_HANDLE;
    ThrowIfFailed(vkCreateShaderModule(mLogicalDevice, &createInfo, nullptr, &shaderModule),
                  "failed to create shader module!");
    return shaderModule;
}

// Returns a new pipeline layout and pipeline owned by the caller; the shader modules are destroyed
// before return either way. The pipeline is built against mRenderPass, mMSAASamples and the
// current swap-chain extent, so it matches only the chain that existed when it was made.
std::pair<VkPipelineLayout, VkPipeline> VulkanRenderer::CreateGraphicsPipeline(
    Material* material, VkDescriptorSetLayout& descriptorSetLayout,
    std::vector<char>& spvVertShaderCode, std::vector<char>& spvFragShaderCode) {
    // Made outside the try: if it throws there is nothing to clean up yet.
    VkShaderModule vertShaderModule = CreateShaderModule(spvVertShaderCode);
    VkShaderModule fragShaderModule = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // The modules are only needed while the pipeline is created; on failure nothing created
    // here may outlive the call.
    auto destroyModules = [&] {
        // Destroying VK_NULL_HANDLE is a no-op in Vulkan, so this works whether or not the
        // fragment module was created.
        vkDestroyShaderModule(mLogicalDevice, fragShaderModule, nullptr);
        vkDestroyShaderModule(mLogicalDevice, vertShaderModule, nullptr);
    };

    try {
        fragShaderModule = CreateShaderModule(spvFragShaderCode);

        const MaterialSettings settings = material->GetMaterialSettings();

        VkPipelineShaderStageCreateInfo shaderStages[2]{};
        shaderStages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        shaderStages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        shaderStages[0].module = vertShaderModule;
        // Both stages enter at a function named main.
        shaderStages[0].pName = "main";
        shaderStages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        shaderStages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        shaderStages[1].module = fragShaderModule;
        shaderStages[1].pName = "main";

        const VertexInputLayout vertexInput =
            VulkanPipelineState::VertexInput(settings.materialDomain);
        VkPipelineVertexInputStateCreateInfo vertexInputInfo{};
        vertexInputInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        vertexInputInfo.vertexBindingDescriptionCount = 1;
        vertexInputInfo.pVertexBindingDescriptions = &vertexInput.binding;
        vertexInputInfo.vertexAttributeDescriptionCount =
            static_cast<uint32_t>(vertexInput.attributes.size());
        vertexInputInfo.pVertexAttributeDescriptions = vertexInput.attributes.data();

        const VkPipelineInputAssemblyStateCreateInfo inputAssembly =
            VulkanPipelineState::InputAssemblyState();

        // Viewport and scissor are fixed from the current extent, with no dynamic state.
        const VkViewport viewport = VulkanPipelineState::Viewport(mSwapChainExtent);
        const VkRect2D scissor = VulkanPipelineState::Scissor(mSwapChainExtent);
        VkPipelineViewportStateCreateInfo viewportState{};
        viewportState.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
        viewportState.viewportCount = 1;
        viewportState.pViewports = &viewport;
        viewportState.scissorCount = 1;
        viewportState.pScissors = &scissor;

        const VkPipelineRasterizationStateCreateInfo rasterizer =
            VulkanPipelineState::RasterizationState(settings);
        const VkPipelineMultisampleStateCreateInfo multisampling =
            VulkanPipelineState::MultisampleState(mMSAASamples);
        const VkPipelineDepthStencilStateCreateInfo depthStencil =
            VulkanPipelineState::DepthStencilState(settings);

        const VkPipelineColorBlendAttachmentState colorBlendAttachment =
            VulkanPipelineState::ColorBlendAttachment(settings);
        VkPipelineColorBlendStateCreateInfo colorBlending{};
        colorBlending.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
        colorBlending.logicOpEnable = VK_FALSE;
        colorBlending.logicOp = VK_LOGIC_OP_COPY;
        colorBlending.attachmentCount = 1;
        colorBlending.pAttachments = &colorBlendAttachment;
        colorBlending.blendConstants[0] = 0.0f;
        colorBlending.blendConstants[1] = 0.0f;
        colorBlending.blendConstants[2] = 0.0f;
        colorBlending.blendConstants[3] = 0.0f;

        VkPipelineLayoutCreateInfo pipelineLayoutInfo{};

        pipelineLayoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        pipelineLayoutInfo.setLayoutCount = 1;
        pipelineLayoutInfo.pSetLayouts = &descriptorSetLayout;
        pipelineLayoutInfo.pushConstantRangeCount = 0;
        pipelineLayoutInfo.pPushConstantRanges = nullptr;
        ThrowIfFailed(
            vkCreatePipelineLayout(mLogicalDevice, &pipelineLayoutInfo, nullptr, &pipelineLayout),
            "failed to create pipeline layout!");

        VkGraphicsPipelineCreateInfo pipelineInfo{};

        pipelineInfo.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        pipelineInfo.stageCount = 2;
        pipelineInfo.pStages = shaderStages;
        pipelineInfo.pVertexInputState = &vertexInputInfo;
        pipelineInfo.pInputAssemblyState = &inputAssembly;
        pipelineInfo.pTessellationState = nullptr;
        pipelineInfo.pViewportState = &viewportState;
        pipelineInfo.pRasterizationState = &rasterizer;
        pipelineInfo.pMultisampleState = &multisampling;
        pipelineInfo.pDepthStencilState = &depthStencil;
        pipelineInfo.pColorBlendState = &colorBlending;
        pipelineInfo.pDynamicState = nullptr;
        pipelineInfo.layout = pipelineLayout;
        pipelineInfo.renderPass = mRenderPass;
        pipelineInfo.subpass = 0;
        pipelineInfo.basePipelineHandle = VK_NULL_HANDLE;
        pipelineInfo.basePipelineIndex = -1;
        ThrowIfFailed(vkCreateGraphicsPipelines(mLogicalDevice, VK_NULL_HANDLE, 1, &pipelineInfo,
                                                nullptr, &pipeline),
                      "failed to create graphics pipeline!");
    } catch (...) {
        // Also a no-op for a null handle, so the cleanup works whether the failure came before or
        // after the layout existed.
        vkDestroyPipelineLayout(mLogicalDevice, pipelineLayout, nullptr);
        destroyModules();
        throw;
    }

    // Pipelines do not need their modules once created, so the modules are destroyed on success
    // too.
    destroyModules();
    return {pipelineLayout, pipeline};
}

} // namespace lorvane
