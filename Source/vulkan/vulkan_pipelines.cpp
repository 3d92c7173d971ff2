/*
 * Turns a material into Vulkan objects on the device given to Initialize. A descriptor set layout
 * is built from the bindings VulkanPipelineState derives, and shader modules are built from SPIR-V
 * bytes that are checked before they reach the driver. CreateGraphicsPipeline then makes a
 * pipeline layout and a graphics pipeline whose fixed-function state comes from the material's
 * settings and the sample count stored at Initialize. Initialize must run first, since every
 * creation call uses mDevice. Failures throw std::runtime_error, and the handles returned belong
 * to the caller.
 */
#include "vulkan_pipelines.h"

#include "material.h"
#include "vulkan_pipeline_state.h"

#include <array>
#include <cstring>
#include <stdexcept>

namespace lorvane {

VkDescriptorSetLayout VulkanPipelines::CreateDescriptorSetLayout(const Material& material) const {
    // Vulkan reads pBindings only during the create call, so the local vector may go out of scope
    // once the layout exists.
    const std::vector<VkDescriptorSetLayoutBinding> bindings =
        VulkanPipelineState::DescriptorBindings(material);
    VkDescriptorSetLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    layoutInfo.bindingCount = static_cast<uint32_t>(bindings.size());
    layoutInfo.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    if (vkCreateDescriptorSetLayout(mDevice, &layoutInfo, nullptr, &layout) != VK_SUCCESS) {
        throw std::runtime_error("failed to create descriptor set layout!");
    }
    return layout;
}

bool VulkanPipelines::LooksLikeSpirv(const std::vector<char>& code) {
    // SPIR-V is a stream of 32-bit words opening with a five-word header whose first word is the
    // magic number; anything else is invalid input to Vulkan, which drivers need not survive.
    constexpr uint32_t kSpirvMagic = 0x07230203;
    // Five 4-byte words make 20 bytes. For example, 24 bytes pass both size tests, 16 bytes are
    // too short, and 22 bytes are not whole words.
    constexpr size_t kSpirvHeaderBytes = 5 * sizeof(uint32_t);
    if (code.size() < kSpirvHeaderBytes || code.size() % sizeof(uint32_t) != 0) {
        return false;
    }
    uint32_t magic = 0;
    // memcpy reads the first word without an aligned or aliasing access to the char storage. The
    // comparison happens in host byte order.
    std::memcpy(&magic, code.data(), sizeof(magic));
    return magic == kSpirvMagic;
}

VkShaderModule VulkanPipelines::CreateShaderModule(const std::vector<char>& code) const {
    if (!LooksLikeSpirv(code)) {
        throw std::runtime_error("failed to create shader module!");
    }
    VkShaderModuleCreateInfo createInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
    // codeSize counts bytes, not words. LooksLikeSpirv has already made it a multiple of 4.
    createInfo.codeSize = code.size();
    // The vector's storage comes from operator new, aligned for any fundamental type.
    createInfo.pCode = reinterpret_cast<const uint32_t*>(code.data());
    VkShaderModule shaderModule = VK_NULL_HANDLE;
    if (vkCreateShaderModule(mDevice, &createInfo, nullptr, &shaderModule) != VK_SUCCESS) {
        throw std::runtime_error("failed to create shader module!");
    }
    return shaderModule;
}

std::pair<VkPipelineLayout, VkPipeline> VulkanPipelines::CreateGraphicsPipeline(
    const Material& material, VkDescriptorSetLayout descriptorSetLayout,
    const std::vector<char>& vertexCode, const std::vector<char>& fragmentCode,
    VkRenderPass renderPass, int pointLights) const {
    // Created before the try: if this throws, nothing else exists yet, so there is nothing to
    // clean up.
    VkShaderModule vertShaderModule = CreateShaderModule(vertexCode);
    // Starts null so destroyModules and the catch can run before the fragment module exists;
    // Vulkan's destroy calls ignore VK_NULL_HANDLE.
    VkShaderModule fragShaderModule = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // The modules are only needed while the pipeline is created; on failure nothing created
    // here may outlive the call.
    auto destroyModules = [&] {
        vkDestroyShaderModule(mDevice, fragShaderModule, nullptr);
        vkDestroyShaderModule(mDevice, vertShaderModule, nullptr);
    };

    try {
        fragShaderModule = CreateShaderModule(fragmentCode);
        const MaterialSettings settings = material.GetMaterialSettings();

        VkPipelineShaderStageCreateInfo shaderStages[2]{};
        shaderStages[0].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        shaderStages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        shaderStages[0].module = vertShaderModule;
        shaderStages[0].pName = "main";
        shaderStages[1].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        shaderStages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
        shaderStages[1].module = fragShaderModule;
        shaderStages[1].pName = "main";
        // A shader without the constant ignores it.
        const int32_t pointLightCount = pointLights;
        // Constant ID 0, read from offset 0 of pData, 4 bytes long.
        const VkSpecializationMapEntry pointLightEntry{0, 0, sizeof(pointLightCount)};
        VkSpecializationInfo specialization{};
        specialization.mapEntryCount = 1;
        specialization.pMapEntries = &pointLightEntry;
        specialization.dataSize = sizeof(pointLightCount);
        specialization.pData = &pointLightCount;
        // For example, pointLights 4 fixes constant 0 to 4 in the fragment stage. The default -1
        // attaches no specialization, so the shader keeps its own default.
        if (pointLights >= 0) {
            shaderStages[1].pSpecializationInfo = &specialization;
        }

        const VertexInputLayout vertexInput = VulkanPipelineState::VertexInput(settings);
        // The array always holds two entries. The count below decides whether the instance binding
        // is read, so its value-initialised record is ignored for materials that are not
        // instanced.
        const std::array<VkVertexInputBindingDescription, 2> bindings{vertexInput.binding,
                                                                      vertexInput.instanceBinding};
        VkPipelineVertexInputStateCreateInfo vertexInputInfo{
            VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        vertexInputInfo.vertexBindingDescriptionCount = vertexInput.hasInstanceBinding ? 2 : 1;
        vertexInputInfo.pVertexBindingDescriptions = bindings.data();
        vertexInputInfo.vertexAttributeDescriptionCount =
            static_cast<uint32_t>(vertexInput.attributes.size());
        // This points into vertexInput's vector, which must outlive the pipeline creation below.
        vertexInputInfo.pVertexAttributeDescriptions = vertexInput.attributes.data();

        const VkPipelineInputAssemblyStateCreateInfo inputAssembly =
            VulkanPipelineState::InputAssemblyState();

        // Set per frame from the framebuffer's size: a resize keeps every pipeline.
        VkPipelineViewportStateCreateInfo viewportState{
            VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        viewportState.viewportCount = 1;
        // pViewports and pScissors stay null; that is allowed because both are dynamic state.
        viewportState.scissorCount = 1;
        const std::array<VkDynamicState, 2> dynamicStates{VK_DYNAMIC_STATE_VIEWPORT,
                                                          VK_DYNAMIC_STATE_SCISSOR};
        VkPipelineDynamicStateCreateInfo dynamicState{
            VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
        dynamicState.dynamicStateCount = static_cast<uint32_t>(dynamicStates.size());
        dynamicState.pDynamicStates = dynamicStates.data();

        const VkPipelineRasterizationStateCreateInfo rasterizer =
            VulkanPipelineState::RasterizationState(settings);
        const VkPipelineMultisampleStateCreateInfo multisampling =
            VulkanPipelineState::MultisampleState(mSamples);
        const VkPipelineDepthStencilStateCreateInfo depthStencil =
            VulkanPipelineState::DepthStencilState(settings);

        const VkPipelineColorBlendAttachmentState colorBlendAttachment =
            VulkanPipelineState::ColorBlendAttachment(settings);
        VkPipelineColorBlendStateCreateInfo colorBlending{
            VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        colorBlending.logicOpEnable = VK_FALSE;
        // Ignored while logicOpEnable is false.
        colorBlending.logicOp = VK_LOGIC_OP_COPY;
        colorBlending.attachmentCount = 1;
        colorBlending.pAttachments = &colorBlendAttachment;

        VkPipelineLayoutCreateInfo pipelineLayoutInfo{
            VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        // One set layout and no push constants: per-draw data reaches the shaders only through set
        // 0 and its dynamic offsets.
        pipelineLayoutInfo.setLayoutCount = 1;
        pipelineLayoutInfo.pSetLayouts = &descriptorSetLayout;
        if (vkCreatePipelineLayout(mDevice, &pipelineLayoutInfo, nullptr, &pipelineLayout) !=
            VK_SUCCESS) {
            throw std::runtime_error("failed to create pipeline layout!");
        }

        VkGraphicsPipelineCreateInfo pipelineInfo{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
        pipelineInfo.stageCount = 2;
        pipelineInfo.pStages = shaderStages;
        pipelineInfo.pVertexInputState = &vertexInputInfo;
        pipelineInfo.pInputAssemblyState = &inputAssembly;
        pipelineInfo.pViewportState = &viewportState;
        pipelineInfo.pRasterizationState = &rasterizer;
        pipelineInfo.pMultisampleState = &multisampling;
        pipelineInfo.pDepthStencilState = &depthStencil;
        pipelineInfo.pColorBlendState = &colorBlending;
        pipelineInfo.pDynamicState = &dynamicState;
        pipelineInfo.layout = pipelineLayout;
        pipelineInfo.renderPass = renderPass;
        // The pipeline may only be used with render passes compatible with renderPass, in subpass
        // 0.
        pipelineInfo.subpass = 0;
        pipelineInfo.basePipelineHandle = VK_NULL_HANDLE;
        // No base pipeline: this is not a derivative pipeline.
        pipelineInfo.basePipelineIndex = -1;
        if (vkCreateGraphicsPipelines(mDevice, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr,
                                      &pipeline) != VK_SUCCESS) {
            throw std::runtime_error("failed to create graphics pipeline!");
        }
    } catch (...) {
        // pipelineLayout is still null if its own creation failed, and destroying null is a no-op.
        // The pipeline never needs destroying here, because its creation is the last step that can
        // throw.
        vkDestroyPipelineLayout(mDevice, pipelineLayout, nullptr);
        destroyModules();
        throw;
    }
    // On success the modules are no longer needed once the pipeline holds the compiled stages.
    destroyModules();
    return {pipelineLayout, pipeline};
}

} // namespace lorvane
