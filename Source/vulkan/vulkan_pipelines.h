#pragma once

#include <vulkan/vulkan.h>

#include <utility>
#include <vector>

namespace lorvane {

class Material;

// Builds the material pipelines: descriptor set layouts, shader modules and graphics pipelines
// for a render pass. Viewport and scissor are dynamic state, so a pipeline outlives every
// change of the window's size.
class VulkanPipelines {
public:
    VulkanPipelines() = default;

    void Initialize(VkDevice device, VkSampleCountFlagBits samples) {
        mDevice = device;
        mSamples = samples;
    }

    // The material's set layout (set 0); the caller owns it. Throws
    // "failed to create descriptor set layout!".
    VkDescriptorSetLayout CreateDescriptorSetLayout(const Material& material) const;
    // Pipeline layout (first) and pipeline for the material on `renderPass`; the caller owns
    // both. The code vectors are complete SPIR-V binaries. Throws "failed to create shader
    // module!", "failed to create pipeline layout!" or "failed to create graphics pipeline!";
    // nothing created on the way is left behind when it throws. `pointLights` >= 0 specialises
    // the fragment shader's constant 0 (the lit shaders' point-light count) to it.
    std::pair<VkPipelineLayout, VkPipeline>
    CreateGraphicsPipeline(const Material& material, VkDescriptorSetLayout descriptorSetLayout,
                           const std::vector<char>& vertexCode,
                           const std::vector<char>& fragmentCode, VkRenderPass renderPass,
                           int pointLights = -1) const;

    // Whole 32-bit words opening with the SPIR-V header and magic number.
    static bool LooksLikeSpirv(const std::vector<char>& code);

private:
    // Throws "failed to create shader module!", also for code that cannot be SPIR-V, which
    // never reaches Vulkan.
    VkShaderModule CreateShaderModule(const std::vector<char>& code) const;

    VkDevice mDevice = VK_NULL_HANDLE;
    VkSampleCountFlagBits mSamples = VK_SAMPLE_COUNT_1_BIT;
};

} // namespace lorvane
