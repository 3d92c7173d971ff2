/*
 * Checks the helpers in VulkanPipelineState that turn a material or its MaterialSettings into
 * Vulkan pipeline pieces, and the way VulkanMaterialResources names shader files. Descriptor
 * bindings are numbered with no gaps: the transform uniform comes first, then an optional
 * parameter uniform, then an optional fragment lighting uniform, then one sampler for each
 * texture. Vertex input depends only on the material domain, and instanced surfaces get a second,
 * per-instance binding. Culling, depth and blending depend on the domain and blend mode, while
 * input assembly, viewport, scissor, the other rasterizer fields and multisampling are the same
 * for every material. None of these checks needs a Vulkan device.
 */
#include "vulkan_pipeline_state.h"

#include "instanced_mesh.h"
#include "material.h"
#include "test_support.h"
#include "vertex_declarations.h"
#include "vulkan_material_resources.h"
#include "vulkan_renderer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lorvane {
namespace {

// Builds settings for a material named "Probe". The shading model defaults to Lit, so only the
// culling and depth table has to pass one.
MaterialSettings Settings(MaterialDomain domain, BlendMode blendMode,
                          ShadingModel shadingModel = ShadingModel::Lit) {
    MaterialSettings settings;
    settings.materialName = "Probe";
    settings.materialDomain = domain;
    settings.blendMode = blendMode;
    settings.shadingModel = shadingModel;
    return settings;
}

// One expected descriptor binding. ExpectBindings also requires every binding to have a count of 1
// and no immutable samplers.
struct ExpectedBinding {
    uint32_t binding;
    VkDescriptorType type;
    VkShaderStageFlags stages;
};

// Every uniform block is expected to be a dynamic uniform buffer, and every texture a combined
// image sampler.
constexpr VkDescriptorType kUniform = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
constexpr VkDescriptorType kSampler = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
constexpr VkShaderStageFlags kVertex = VK_SHADER_STAGE_VERTEX_BIT;
constexpr VkShaderStageFlags kFragment = VK_SHADER_STAGE_FRAGMENT_BIT;

// The ASSERT on size ends the test before the loop could index past a shorter list. Entries are
// compared by position, so the actual list must also be in binding order.
void ExpectBindings(const std::vector<VkDescriptorSetLayoutBinding>& actual,
                    const std::vector<ExpectedBinding>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("binding index " + std::to_string(i));
        EXPECT_EQ(actual[i].binding, expected[i].binding);
        EXPECT_EQ(actual[i].descriptorType, expected[i].type);
        EXPECT_EQ(actual[i].descriptorCount, 1u);
        EXPECT_EQ(actual[i].stageFlags, expected[i].stages);
        EXPECT_EQ(actual[i].pImmutableSamplers, nullptr);
    }
}

// Each row gives the three inputs of DescriptorBindings: whether there is a parameter block, how
// many textures, and whether lighting is read. For example, parameters, lighting and one texture
// give 0 transform, 1 parameters, 2 lighting and 3 sampler, so textures always start right after
// the last uniform.
TEST(VulkanPipelineStateTest, DescriptorBindingsNumberTexturesAfterTheUniformBlocks) {
    struct Case {
        const char* name;
        bool hasParameterBlock;
        size_t textureCount;
        std::vector<ExpectedBinding> expected;
        // Defaults to false; only the last two rows set it.
        bool readsLighting = false;
    };
    const Case cases[] = {
        {"transformations only", false, 0, {{0, kUniform, kVertex}}},
        {"sprite with one texture", false, 1, {{0, kUniform, kVertex}, {1, kSampler, kFragment}}},
        {"parameters, no texture", true, 0, {{0, kUniform, kVertex}, {1, kUniform, kVertex}}},
        {"parameters and two textures",
         true,
         2,
         {{0, kUniform, kVertex},
          {1, kUniform, kVertex},
          {2, kSampler, kFragment},
          {3, kSampler, kFragment}}},
        {"three textures",
         false,
         3,
         {{0, kUniform, kVertex},
          {1, kSampler, kFragment},
          {2, kSampler, kFragment},
          {3, kSampler, kFragment}}},
        {"parameters, lighting and a texture",
         true,
         1,
         {{0, kUniform, kVertex},
          {1, kUniform, kVertex},
          {2, kUniform, kFragment},
          {3, kSampler, kFragment}},
         true},
        {"lighting alone", false, 0, {{0, kUniform, kVertex}, {1, kUniform, kFragment}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the list of bindings is checked here, not how a layout is built from it.
        ExpectBindings(VulkanPipelineState::DescriptorBindings(c.hasParameterBlock, c.textureCount,
                                                               c.readsLighting),
                       c.expected);
    }
}

// The Material overload works out the flags itself, from whether the material has packed
// parameters and from the number of textures it lists.
TEST(VulkanPipelineStateTest, MaterialBindingsFollowItsPackedBlockAndTextureCount) {
    Material sprite(nullptr, Settings(MaterialDomain::Sprite2D, BlendMode::Opaque));
    // The sprite sets no parameter, so it gets no parameter block, and its texture takes binding
    // 1.
    sprite.AddTexture("sprite");
    ExpectBindings(VulkanPipelineState::DescriptorBindings(sprite),
                   {{0, kUniform, kVertex}, {1, kSampler, kFragment}});

    Material surface(nullptr, Settings(MaterialDomain::Surface3D, BlendMode::Opaque));
    // Setting one vec4 is enough to give the surface a parameter block at binding 1, which moves
    // its textures to 2 and 3.
    surface.SetVec4("tint", {1.0f, 0.5f, 0.25f, 1.0f});
    surface.AddTexture("albedo");
    // A name listed twice still takes a binding of its own.
    surface.AddTexture("albedo");
    ExpectBindings(VulkanPipelineState::DescriptorBindings(surface), {{0, kUniform, kVertex},
                                                                      {1, kUniform, kVertex},
                                                                      {2, kSampler, kFragment},
                                                                      {3, kSampler, kFragment}});
}

// One expected vertex attribute. binding defaults to 0, the per-vertex buffer; only instance
// attributes set it to 1.
struct ExpectedAttribute {
    uint32_t location;
    VkFormat format;
    uint32_t offset;
    uint32_t binding = 0;
};

// Compared by position like ExpectBindings. The trace names the shader location, so a failure
// points to the attribute that differs.
void ExpectAttributes(const std::vector<VkVertexInputAttributeDescription>& actual,
                      const std::vector<ExpectedAttribute>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("location " + std::to_string(expected[i].location));
        EXPECT_EQ(actual[i].location, expected[i].location);
        EXPECT_EQ(actual[i].binding, expected[i].binding);
        EXPECT_EQ(actual[i].format, expected[i].format);
        EXPECT_EQ(actual[i].offset, expected[i].offset);
    }
}

// Vertex2D: two floats at 0, four floats at 8 and two floats at 24. 8 + 16 + 8 gives the 32-byte
// stride checked below.
const std::vector<ExpectedAttribute> kVertex2DAttributes = {
    {0, VK_FORMAT_R32G32_SFLOAT, 0},
    {1, VK_FORMAT_R32G32B32A32_SFLOAT, 8},
    {2, VK_FORMAT_R32G32_SFLOAT, 24},
};
// The surface vertex has 3 + 4 + 2 + 3 + 3 = 15 floats, which is 60 bytes. Each offset is the sum
// of the sizes before it, for example 12 + 16 = 28 and 28 + 8 = 36.
const std::vector<ExpectedAttribute> kSurfaceAttributes = {
    {0, VK_FORMAT_R32G32B32_SFLOAT, 0},  {1, VK_FORMAT_R32G32B32A32_SFLOAT, 12},
    {2, VK_FORMAT_R32G32_SFLOAT, 28},    {3, VK_FORMAT_R32G32B32_SFLOAT, 36},
    {4, VK_FORMAT_R32G32B32_SFLOAT, 48},
};

// The attributes come only from the vertex type. VertexPositionColorTexture gives the first three
// surface attributes, at the same offsets.
TEST(VulkanPipelineStateTest, VertexFormatsDescribeTheirFields) {
    ExpectAttributes(VulkanPipelineState::AttributeDescriptions<Vertex2D>(), kVertex2DAttributes);
    ExpectAttributes(VulkanPipelineState::AttributeDescriptions<VertexPositionColorTexture>(),
                     {{0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                      {1, VK_FORMAT_R32G32B32A32_SFLOAT, 12},
                      {2, VK_FORMAT_R32G32_SFLOAT, 28}});
    ExpectAttributes(
        VulkanPipelineState::AttributeDescriptions<VertexPositionColorTextureNormalTangent>(),
        kSurfaceAttributes);

    // Both vertex types use binding 0, advance once per vertex, and have a stride equal to the
    // byte sums worked out above.
    const VkVertexInputBindingDescription sprite =
        VulkanPipelineState::BindingDescription<Vertex2D>();
    EXPECT_EQ(sprite.binding, 0u);
    EXPECT_EQ(sprite.stride, 32u);
    EXPECT_EQ(sprite.inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    const VkVertexInputBindingDescription surface =
        VulkanPipelineState::BindingDescription<VertexPositionColorTextureNormalTangent>();
    EXPECT_EQ(surface.binding, 0u);
    EXPECT_EQ(surface.stride, 60u);
    EXPECT_EQ(surface.inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
}

// VertexInput takes only a domain, so the shading model cannot change the vertex layout.
TEST(VulkanPipelineStateTest, VertexInputFollowsTheDomainWhateverTheShading) {
    struct Case {
        const char* name;
        MaterialDomain domain;
        uint32_t stride;
        const std::vector<ExpectedAttribute>& attributes;
    };
    const Case cases[] = {
        {"sprite", MaterialDomain::Sprite2D, 32, kVertex2DAttributes},
        {"surface", MaterialDomain::Surface3D, 60, kSurfaceAttributes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // VertexInputLayout bundles the binding description with its attribute list.
        const VertexInputLayout input = VulkanPipelineState::VertexInput(c.domain);
        EXPECT_EQ(input.binding.binding, 0u);
        EXPECT_EQ(input.binding.stride, c.stride);
        EXPECT_EQ(input.binding.inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
        ExpectAttributes(input.attributes, c.attributes);
    }
}

// With instanced set, a surface gets a second binding whose data advances once per instance.
TEST(VulkanPipelineStateTest, InstancedSurfacesReadAnInstanceRecordFromBindingOne) {
    MaterialSettings instanced = Settings(MaterialDomain::Surface3D, BlendMode::Opaque);
    instanced.instanced = true;
    const VertexInputLayout input = VulkanPipelineState::VertexInput(instanced);
    ASSERT_TRUE(input.hasInstanceBinding);
    EXPECT_EQ(input.instanceBinding.binding, 1u);
    // The stride is the whole MeshInstance record.
    EXPECT_EQ(input.instanceBinding.stride, sizeof(MeshInstance));
    EXPECT_EQ(input.instanceBinding.inputRate, VK_VERTEX_INPUT_RATE_INSTANCE);
    // The mesh's own attributes first, then the transform's four columns and the colour.
    std::vector<ExpectedAttribute> expected = kSurfaceAttributes;
    // The four columns take locations 5 to 8 in binding 1, at offsets 0, 16, 32 and 48. The colour
    // then follows at location 9, offset 64.
    for (uint32_t column = 0; column < 4; ++column) {
        expected.push_back({5 + column, VK_FORMAT_R32G32B32A32_SFLOAT, column * 16, 1});
    }
    expected.push_back({9, VK_FORMAT_R32G32B32A32_SFLOAT, 64, 1});
    ExpectAttributes(input.attributes, expected);

    // Sprites and plain surfaces have no instance binding.
    MaterialSettings sprite = Settings(MaterialDomain::Sprite2D, BlendMode::Opaque);
    // For sprites the instanced flag has no effect.
    sprite.instanced = true;
    EXPECT_FALSE(VulkanPipelineState::VertexInput(sprite).hasInstanceBinding);
    EXPECT_FALSE(
        VulkanPipelineState::VertexInput(Settings(MaterialDomain::Surface3D, BlendMode::Opaque))
            .hasInstanceBinding);
}

// Expected table: sprites draw with no culling and no depth test. Surfaces cull back faces and
// test depth, but only opaque surfaces write depth. Blending is on only for translucent materials,
// and the shading model changes none of these.
TEST(VulkanPipelineStateTest, CullingDepthAndBlendingFollowDomainAndBlendMode) {
    struct Case {
        const char* name;
        MaterialDomain domain;
        BlendMode blendMode;
        ShadingModel shadingModel;
        VkCullModeFlags cullMode;
        VkBool32 depthTest;
        VkBool32 depthWrite;
        VkBool32 blend;
    };
    const Case cases[] = {
        {"sprite, opaque", MaterialDomain::Sprite2D, BlendMode::Opaque, ShadingModel::Unlit,
         VK_CULL_MODE_NONE, VK_FALSE, VK_FALSE, VK_FALSE},
        {"sprite, translucent", MaterialDomain::Sprite2D, BlendMode::Translucent,
         ShadingModel::Unlit, VK_CULL_MODE_NONE, VK_FALSE, VK_FALSE, VK_TRUE},
        {"surface, opaque, lit", MaterialDomain::Surface3D, BlendMode::Opaque, ShadingModel::Lit,
         VK_CULL_MODE_BACK_BIT, VK_TRUE, VK_TRUE, VK_FALSE},
        {"surface, opaque, unlit", MaterialDomain::Surface3D, BlendMode::Opaque,
         ShadingModel::Unlit, VK_CULL_MODE_BACK_BIT, VK_TRUE, VK_TRUE, VK_FALSE},
        {"surface, translucent", MaterialDomain::Surface3D, BlendMode::Translucent,
         ShadingModel::Lit, VK_CULL_MODE_BACK_BIT, VK_TRUE, VK_FALSE, VK_TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MaterialSettings settings = Settings(c.domain, c.blendMode, c.shadingModel);
        // Only cullMode depends on the material; the other rasterizer fields are checked in the
        // next test.
        EXPECT_EQ(VulkanPipelineState::RasterizationState(settings).cullMode, c.cullMode);
        const VkPipelineDepthStencilStateCreateInfo depth =
            VulkanPipelineState::DepthStencilState(settings);
        EXPECT_EQ(depth.depthTestEnable, c.depthTest);
        EXPECT_EQ(depth.depthWriteEnable, c.depthWrite);
        const VkPipelineColorBlendAttachmentState blend =
            VulkanPipelineState::ColorBlendAttachment(settings);
        EXPECT_EQ(blend.blendEnable, c.blend);
        // The factors are the same whether blending is on or off.
        EXPECT_EQ(blend.srcColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA);
        EXPECT_EQ(blend.dstColorBlendFactor, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(blend.colorBlendOp, VK_BLEND_OP_ADD);
        // Alpha uses ONE and ZERO with ADD, so the alpha written is the source alpha alone and is
        // not mixed with what is already there.
        EXPECT_EQ(blend.srcAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
        EXPECT_EQ(blend.dstAlphaBlendFactor, VK_BLEND_FACTOR_ZERO);
        EXPECT_EQ(blend.alphaBlendOp, VK_BLEND_OP_ADD);
        // All four colour channels are written in every case.
        EXPECT_EQ(blend.colorWriteMask, static_cast<VkColorComponentFlags>(
                                            VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT |
                                            VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT));
    }
}

// Uses one opaque surface; the fields that depend on the material are covered by the previous
// table.
TEST(VulkanPipelineStateTest, SharedStateIsTheSameForEveryMaterial) {
    const MaterialSettings settings = Settings(MaterialDomain::Surface3D, BlendMode::Opaque);

    const VkPipelineInputAssemblyStateCreateInfo assembly =
        VulkanPipelineState::InputAssemblyState();
    EXPECT_EQ(assembly.sType, VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    // Triangle lists are drawn without primitive restart.
    EXPECT_EQ(assembly.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(assembly.primitiveRestartEnable, VK_FALSE);

    const VkExtent2D extent{1024, 768};
    // The viewport and scissor both cover the whole extent from the origin, with a depth range of
    // 0 to 1.
    const VkViewport viewport = VulkanPipelineState::Viewport(extent);
    EXPECT_EQ(viewport.x, 0.0f);
    EXPECT_EQ(viewport.y, 0.0f);
    EXPECT_EQ(viewport.width, 1024.0f);
    EXPECT_EQ(viewport.height, 768.0f);
    EXPECT_EQ(viewport.minDepth, 0.0f);
    EXPECT_EQ(viewport.maxDepth, 1.0f);
    const VkRect2D scissor = VulkanPipelineState::Scissor(extent);
    EXPECT_EQ(scissor.offset.x, 0);
    EXPECT_EQ(scissor.offset.y, 0);
    EXPECT_EQ(scissor.extent.width, 1024u);
    EXPECT_EQ(scissor.extent.height, 768u);

    const VkPipelineRasterizationStateCreateInfo rasterizer =
        VulkanPipelineState::RasterizationState(settings);
    EXPECT_EQ(rasterizer.sType, VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    EXPECT_EQ(rasterizer.depthClampEnable, VK_FALSE);
    EXPECT_EQ(rasterizer.rasterizerDiscardEnable, VK_FALSE);
    EXPECT_EQ(rasterizer.polygonMode, VK_POLYGON_MODE_FILL);
    // Counter-clockwise triangles face the front, so with the back culling surfaces use, clockwise
    // triangles are dropped.
    EXPECT_EQ(rasterizer.frontFace, VK_FRONT_FACE_COUNTER_CLOCKWISE);
    EXPECT_EQ(rasterizer.depthBiasEnable, VK_FALSE);
    EXPECT_EQ(rasterizer.depthBiasConstantFactor, 0.0f);
    EXPECT_EQ(rasterizer.depthBiasClamp, 0.0f);
    EXPECT_EQ(rasterizer.depthBiasSlopeFactor, 0.0f);
    EXPECT_EQ(rasterizer.lineWidth, 1.0f);

    const VkPipelineMultisampleStateCreateInfo multisample =
        VulkanPipelineState::MultisampleState(VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(multisample.sType, VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    EXPECT_EQ(multisample.rasterizationSamples, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_EQ(multisample.sampleShadingEnable, VK_FALSE);
    // With sample shading off, Vulkan ignores minSampleShading; it is still expected to be 1.
    EXPECT_EQ(multisample.minSampleShading, 1.0f);
    EXPECT_EQ(multisample.pSampleMask, nullptr);
    EXPECT_EQ(multisample.alphaToCoverageEnable, VK_FALSE);
    EXPECT_EQ(multisample.alphaToOneEnable, VK_FALSE);

    const VkPipelineDepthStencilStateCreateInfo depth =
        VulkanPipelineState::DepthStencilState(settings);
    EXPECT_EQ(depth.sType, VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    // LESS lets a fragment through only when it is strictly nearer than the stored depth, so equal
    // depths fail.
    EXPECT_EQ(depth.depthCompareOp, VK_COMPARE_OP_LESS);
    EXPECT_EQ(depth.depthBoundsTestEnable, VK_FALSE);
    EXPECT_EQ(depth.stencilTestEnable, VK_FALSE);
    // With the stencil test off, the front and back stencil states are expected to stay
    // zero-initialised, where NEVER is the zero value.
    EXPECT_EQ(depth.front.compareOp, VK_COMPARE_OP_NEVER);
    EXPECT_EQ(depth.back.writeMask, 0u);
}

// A shader's packed entry is the relative path Shaders/<material>/<material>_<stage>.spv. Its file
// path is the same name under Content/Shaders in the canonical working directory. Material names
// are used exactly as given, spaces and hyphens included.
TEST(VulkanMaterialResourcesTest, ShadersAreNamedAfterTheMaterialVerbatim) {
    test::TempDir root;
    // The temporary directory is the working directory only for this test's scope, so
    // ShaderFilePath resolves against it.
    test::ScopedCurrentPath cwd(root.Path());
    const boost::filesystem::path shaders =
        boost::filesystem::canonical(root.Path()) / "Content" / "Shaders";

    struct Case {
        const char* material;
        const char* stage;
        std::string entry;
        boost::filesystem::path file;
    };
    const Case cases[] = {
        {"Quad2D", "vert", "Shaders/Quad2D/Quad2D_vert.spv",
         shaders / "Quad2D" / "Quad2D_vert.spv"},
        {"Quad2D", "frag", "Shaders/Quad2D/Quad2D_frag.spv",
         shaders / "Quad2D" / "Quad2D_frag.spv"},
        {"My Mat-1", "vert", "Shaders/My Mat-1/My Mat-1_vert.spv",
         shaders / "My Mat-1" / "My Mat-1_vert.spv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.material) + " " + c.stage);
        EXPECT_EQ(VulkanMaterialResources::PackedShaderEntry(c.material, c.stage), c.entry);
        EXPECT_EQ(VulkanMaterialResources::ShaderFilePath(c.material, c.stage), c.file.string());
    }
}

// Resources made with a null argument report only null handles until they are initialised.
TEST(VulkanMaterialResourcesTest, HandlesAreNullUntilInitialized) {
    VulkanMaterialResources resources(nullptr);
    EXPECT_EQ(resources.GetDescriptorSetLayout(), VK_NULL_HANDLE);
    EXPECT_EQ(resources.GetPipelineLayout(), VK_NULL_HANDLE);
    EXPECT_EQ(resources.GetPipeline(), VK_NULL_HANDLE);
}

} // namespace
} // namespace lorvane
