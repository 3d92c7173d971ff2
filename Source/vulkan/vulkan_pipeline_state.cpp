/*
 * Builds the fixed pieces of a graphics pipeline from a material's settings: descriptor bindings,
 * vertex input (with an optional per-instance binding), input assembly, viewport and scissor,
 * rasterization, multisampling, depth and blending. Each function keeps no state and returns a
 * filled Vulkan struct or vector, so callers may combine them in any order. The Sprite2D domain
 * changes several of them: Vertex2D input, no culling, no depth test or write, and no instance
 * binding. Vertex layouts are given as template specialisations per vertex type.
 */
#include "vulkan_pipeline_state.h"

#include "instanced_mesh.h"
#include "material.h"
#include "vertex_declarations.h"

#include <cstddef>

namespace lorvane {

namespace {

// One descriptor per binding, with no immutable samplers.
VkDescriptorSetLayoutBinding LayoutBinding(uint32_t binding, VkDescriptorType type,
                                           VkShaderStageFlags stages) {
    VkDescriptorSetLayoutBinding layoutBinding{};
    layoutBinding.binding = binding;
    layoutBinding.descriptorType = type;
    layoutBinding.descriptorCount = 1;
    layoutBinding.stageFlags = stages;
    layoutBinding.pImmutableSamplers = nullptr;
    return layoutBinding;
}

bool IsSprite(const MaterialSettings& settings) {
    return settings.materialDomain == MaterialDomain::Sprite2D;
}

} // namespace

// Binding 0 is always the vertex stage's dynamic uniform buffer, and each later binding takes the
// next free number. For example, a parameter block, lighting and two textures give uniform buffers
// at 0 and 1, lights at 2 and samplers at 3 and 4. With no parameter block, lighting and one
// texture, the result is 0, lights 1 and sampler 2. Shaders must use the same numbering.
std::vector<VkDescriptorSetLayoutBinding>
VulkanPipelineState::DescriptorBindings(bool hasParameterBlock, size_t textureCount,
                                        bool readsLighting) {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    // Reserves exactly the number of bindings pushed below.
    bindings.reserve(1 + (hasParameterBlock ? 1 : 0) + (readsLighting ? 1 : 0) + textureCount);
    bindings.push_back(
        LayoutBinding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, VK_SHADER_STAGE_VERTEX_BIT));
    if (hasParameterBlock) {
        // The parameter block is read by the vertex stage only.
        bindings.push_back(LayoutBinding(1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
                                         VK_SHADER_STAGE_VERTEX_BIT));
    }
    if (readsLighting) {
        // Lights are summed per pixel.
        bindings.push_back(LayoutBinding(static_cast<uint32_t>(bindings.size()),
                                         VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
                                         VK_SHADER_STAGE_FRAGMENT_BIT));
    }
    for (size_t i = 0; i < textureCount; ++i) {
        bindings.push_back(LayoutBinding(static_cast<uint32_t>(bindings.size()),
                                         VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER,
                                         VK_SHADER_STAGE_FRAGMENT_BIT));
    }
    return bindings;
}

std::vector<VkDescriptorSetLayoutBinding>
VulkanPipelineState::DescriptorBindings(const Material& material) {
    // A material has a parameter block only when its packed parameter buffer is non-empty.
    return DescriptorBindings(!material.PackMaterialParameters().buffer.empty(),
                              material.GetTextures().size(),
                              material.GetMaterialSettings().readsLighting);
}

// Every domain other than Sprite2D takes the full surface vertex with normal and tangent.
VertexInputLayout VulkanPipelineState::VertexInput(MaterialDomain domain) {
    VertexInputLayout layout;
    if (domain == MaterialDomain::Sprite2D) {
        layout.binding = VulkanPipelineState::BindingDescription<Vertex2D>();
        layout.attributes = VulkanPipelineState::AttributeDescriptions<Vertex2D>();
    } else {
        using SurfaceVertex = VertexPositionColorTextureNormalTangent;
        layout.binding = VulkanPipelineState::BindingDescription<SurfaceVertex>();
        layout.attributes = VulkanPipelineState::AttributeDescriptions<SurfaceVertex>();
    }
    return layout;
}

VertexInputLayout VulkanPipelineState::VertexInput(const MaterialSettings& settings) {
    VertexInputLayout layout = VertexInput(settings.materialDomain);
    // Sprites never get an instance binding, even when the settings ask for instancing.
    if (!settings.instanced || IsSprite(settings)) {
        return layout;
    }
    layout.hasInstanceBinding = true;
    layout.instanceBinding.binding = 1;
    layout.instanceBinding.stride = sizeof(MeshInstance);
    layout.instanceBinding.inputRate = VK_VERTEX_INPUT_RATE_INSTANCE;
    // The surface vertex uses locations 0 to 4, so the four matrix columns take locations 5 to 8
    // at offsets 0, 16, 32 and 48. The colour takes location 9.
    constexpr uint32_t kFirstInstanceLocation = 5;
    for (uint32_t column = 0; column < 4; ++column) {
        layout.attributes.push_back({kFirstInstanceLocation + column, 1,
                                     VK_FORMAT_R32G32B32A32_SFLOAT,
                                     static_cast<uint32_t>(column * sizeof(glm::vec4))});
    }
    layout.attributes.push_back({kFirstInstanceLocation + 4, 1, VK_FORMAT_R32G32B32A32_SFLOAT,
                                 static_cast<uint32_t>(offsetof(MeshInstance, color))});
    return layout;
}

VkPipelineInputAssemblyStateCreateInfo VulkanPipelineState::InputAssemblyState() {
    VkPipelineInputAssemblyStateCreateInfo inputAssembly{};
    inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    // Plain triangle lists, with no primitive restart.
    inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    inputAssembly.primitiveRestartEnable = VK_FALSE;
    return inputAssembly;
}

// Covers the whole extent with the full 0 to 1 depth range.
VkViewport VulkanPipelineState::Viewport(VkExtent2D extent) {
    VkViewport viewport{};
    viewport.x = 0.0f;
    viewport.y = 0.0f;
    viewport.width = static_cast<float>(extent.width);
    viewport.height = static_cast<float>(extent.height);
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    return viewport;
}

VkRect2D VulkanPipelineState::Scissor(VkExtent2D extent) {
    VkRect2D scissor{};
    scissor.offset = {0, 0};
    scissor.extent = extent;
    return scissor;
}

VkPipelineRasterizationStateCreateInfo
VulkanPipelineState::RasterizationState(const MaterialSettings& settings) {
    VkPipelineRasterizationStateCreateInfo rasterizer{};
    rasterizer.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    rasterizer.depthClampEnable = VK_FALSE;
    rasterizer.rasterizerDiscardEnable = VK_FALSE;
    rasterizer.polygonMode = VK_POLYGON_MODE_FILL;
    // Sprites are drawn from both sides. Other domains cull back faces, with counter-clockwise
    // winding as the front.
    rasterizer.cullMode = IsSprite(settings) ? VK_CULL_MODE_NONE : VK_CULL_MODE_BACK_BIT;
    rasterizer.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    rasterizer.depthBiasEnable = VK_FALSE;
    rasterizer.depthBiasConstantFactor = 0.0f;
    rasterizer.depthBiasClamp = 0.0f;
    rasterizer.depthBiasSlopeFactor = 0.0f;
    rasterizer.lineWidth = 1.0f;
    return rasterizer;
}

VkPipelineMultisampleStateCreateInfo
VulkanPipelineState::MultisampleState(VkSampleCountFlagBits samples) {
    VkPipelineMultisampleStateCreateInfo multisampling{};
    multisampling.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisampling.rasterizationSamples = samples;
    multisampling.sampleShadingEnable = VK_FALSE;
    multisampling.minSampleShading = 1.0f;
    multisampling.pSampleMask = nullptr;
    multisampling.alphaToCoverageEnable = VK_FALSE;
    multisampling.alphaToOneEnable = VK_FALSE;
    return multisampling;
}

VkPipelineDepthStencilStateCreateInfo
VulkanPipelineState::DepthStencilState(const MaterialSettings& settings) {
    const bool sprite = IsSprite(settings);
    // Translucent surfaces are tested against the opaque ones but must not hide what lies
    // behind them.
    const bool writesDepth = !sprite && settings.blendMode == BlendMode::Opaque;
    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depthStencil.depthTestEnable = sprite ? VK_FALSE : VK_TRUE;
    depthStencil.depthWriteEnable = writesDepth ? VK_TRUE : VK_FALSE;
    depthStencil.depthCompareOp = VK_COMPARE_OP_LESS;
    depthStencil.depthBoundsTestEnable = VK_FALSE;
    depthStencil.minDepthBounds = 0.0f;
    depthStencil.maxDepthBounds = 0.0f;
    depthStencil.stencilTestEnable = VK_FALSE;
    depthStencil.front = {};
    depthStencil.back = {};
    return depthStencil;
}

VkPipelineColorBlendAttachmentState
VulkanPipelineState::ColorBlendAttachment(const MaterialSettings& settings) {
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    // Blending is enabled only for Translucent. Colour becomes src times alpha plus dst times one
    // minus alpha, and the written alpha is the source alpha. For example, source alpha 0.25 gives
    // 0.25 of the source colour plus 0.75 of the destination, and writes alpha 0.25.
    attachment.blendEnable = settings.blendMode == BlendMode::Translucent ? VK_TRUE : VK_FALSE;
    attachment.srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    attachment.colorBlendOp = VK_BLEND_OP_ADD;
    attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    attachment.alphaBlendOp = VK_BLEND_OP_ADD;
    return attachment;
}

// Vertex buffer binding 0, advanced per vertex.
template <> VkVertexInputBindingDescription VulkanPipelineState::BindingDescription<Vertex2D>() {
    return {0, sizeof(Vertex2D), VK_VERTEX_INPUT_RATE_VERTEX};
}

template <>
VkVertexInputBindingDescription
VulkanPipelineState::BindingDescription<VertexPositionColorTextureNormalTangent>() {
    return {0, sizeof(VertexPositionColorTextureNormalTangent), VK_VERTEX_INPUT_RATE_VERTEX};
}

template <>
std::vector<VkVertexInputAttributeDescription>
VulkanPipelineState::AttributeDescriptions<Vertex2D>() {
    // Locations 0 to 2, with a two-component position.
    return {
        {0, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(Vertex2D, position)},
        {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(Vertex2D, color)},
        {2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(Vertex2D, textureCoordinates)},
    };
}

template <>
std::vector<VkVertexInputAttributeDescription>
VulkanPipelineState::AttributeDescriptions<VertexPositionColorTexture>() {
    using V = VertexPositionColorTexture;
    // Locations 0 to 2 as for the surface vertex, with a three-component position and no normal or
    // tangent.
    return {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(V, position)},
        {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(V, color)},
        {2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(V, textureCoordinates)},
    };
}

template <>
std::vector<VkVertexInputAttributeDescription>
VulkanPipelineState::AttributeDescriptions<VertexPositionColorTextureNormalTangent>() {
    using V = VertexPositionColorTextureNormalTangent;
    // Locations 0 to 4; the instance attributes in VertexInput start right after these, at 5.
    return {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(V, position)},
        {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(V, color)},
        {2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(V, textureCoordinates)},
        {3, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(V, normal)},
        {4, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(V, tangent)},
    };
}

} // namespace lorvane
