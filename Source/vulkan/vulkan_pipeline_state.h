#pragma once

#include "material_types.h"
#include "vertex_declarations.h"

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvane {

class Material;

// The vertex buffer bindings and attributes a pipeline reads for one material.
struct VertexInputLayout {
    VkVertexInputBindingDescription binding{};
    std::vector<VkVertexInputAttributeDescription> attributes;
    // Instanced materials read a MeshInstance per instance from binding 1 as well.
    bool hasInstanceBinding = false;
    VkVertexInputBindingDescription instanceBinding{};
};

// The material pipeline's state as plain Vulkan records, decided from the material alone. No
// device is needed, so every rule can be checked on the CPU; the renderer only adds handles and
// the pointers that tie the records together.
class VulkanPipelineState {
public:
    VulkanPipelineState() = delete;

    // Set 0: the transformation block at 0, the parameter block at 1 when there is one, the
    // scene's lighting block next for a material that reads it (all uniform buffers with dynamic
    // offsets into the frame's uniform ring), then one combined image sampler per texture.
    static std::vector<VkDescriptorSetLayoutBinding>
    DescriptorBindings(bool hasParameterBlock, size_t textureCount, bool readsLighting = false);
    // Packs the material's parameters to learn whether it has a parameter block.
    static std::vector<VkDescriptorSetLayoutBinding> DescriptorBindings(const Material& material);

    // Vertex2D for sprites; the normal-tangent format for every 3D surface, lit or unlit.
    static VertexInputLayout VertexInput(MaterialDomain domain);
    // The domain's, plus for an instanced material binding 1 at the instance rate: the instance
    // transform's columns at locations 5 to 8 and its colour at 9.
    static VertexInputLayout VertexInput(const MaterialSettings& settings);

    // Vertex buffer binding 0 for Vertex2D and VertexPositionColorTextureNormalTangent.
    template <typename T> static VkVertexInputBindingDescription BindingDescription();
    // Attribute locations of each of the three vertex formats, all on binding 0.
    template <typename T>
    static std::vector<VkVertexInputAttributeDescription> AttributeDescriptions();

    static VkPipelineInputAssemblyStateCreateInfo InputAssemblyState();
    static VkViewport Viewport(VkExtent2D extent);
    static VkRect2D Scissor(VkExtent2D extent);
    // Culling by domain: sprites are seen from both sides, surfaces from the front only.
    static VkPipelineRasterizationStateCreateInfo
    RasterizationState(const MaterialSettings& settings);
    static VkPipelineMultisampleStateCreateInfo MultisampleState(VkSampleCountFlagBits samples);
    // Sprites ignore depth; surfaces test it, and only opaque ones write it.
    static VkPipelineDepthStencilStateCreateInfo
    DepthStencilState(const MaterialSettings& settings);
    // Straight alpha blending, enabled for translucent materials only; the factors are set
    // either way.
    static VkPipelineColorBlendAttachmentState
    ColorBlendAttachment(const MaterialSettings& settings);
};

template <> VkVertexInputBindingDescription VulkanPipelineState::BindingDescription<Vertex2D>();
template <>
VkVertexInputBindingDescription
VulkanPipelineState::BindingDescription<VertexPositionColorTextureNormalTangent>();
template <>
std::vector<VkVertexInputAttributeDescription>
VulkanPipelineState::AttributeDescriptions<Vertex2D>();
template <>
std::vector<VkVertexInputAttributeDescription>
VulkanPipelineState::AttributeDescriptions<VertexPositionColorTexture>();
template <>
std::vector<VkVertexInputAttributeDescription>
VulkanPipelineState::AttributeDescriptions<VertexPositionColorTextureNormalTangent>();

} // namespace lorvane
