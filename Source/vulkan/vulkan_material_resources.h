#pragma once

#include "i_material_render_resources.h"
#include "vulkan_renderer.h"

#include <vulkan/vulkan.h>

#include <string>
#include <utility>
#include <vector>

namespace lorvane {

// The GPU side of one material: its descriptor set layout and graphics pipeline, built from the
// shader pair named after the material. Made only by
// VulkanRenderer::ProvideMaterialRenderResources.
class VulkanMaterialResources : public IMaterialRenderResources, public IRenderPassClient {
public:
    // Stores the renderer; no GPU work.
    explicit VulkanMaterialResources(VulkanRenderer* renderer);
    // Destroys no Vulkan object: Shutdown does.
    ~VulkanMaterialResources() override;

    // Builds the set layout, reads the shader pair (from the archive when one is provided,
    // otherwise from the shader folder), then builds the pipeline. Throws
    // "failed to open shader binary file!" for a missing file, and names the material and the
    // shader when a binary is empty; the layout is then already held and Shutdown destroys it.
    void Initialize(Material* material) override;
    // Releases the set layout, the pipeline and the pipeline layout once no frame in flight uses
    // them.
    void Shutdown() override;
    // From the shader folder (never the archive); the old pipeline goes once no frame in
    // flight uses it. Throws as Initialize does for unreadable or non-SPIR-V files.
    void ReloadShaders() override;
    // Builds the pipeline again for the renderer's new render pass.
    void OnRenderPassChanged() override;

    VkDescriptorSetLayout GetDescriptorSetLayout() const { return mDescriptorSetLayout; }
    // The pipeline the last build made (for a lit material, the one for the point lights in
    // effect then).
    VkPipelineLayout GetPipelineLayout() const { return mPipelines[mBuilt].first; }
    VkPipeline GetPipeline() const { return mPipelines[mBuilt].second; }
    // The pipeline for drawing with `pointLights` point lights in effect: a lit material's
    // fragment shader is specialised to the count (built on first use, so a count never used
    // costs nothing); other materials have one pipeline. Throws as Initialize does.
    const std::pair<VkPipelineLayout, VkPipeline>& Pipeline(uint32_t pointLights);

    // Where the material's shaders are looked up: the archive entry names ("Shaders/N/N_vert.spv")
    // and the file paths below the shader folder.
    static std::string PackedShaderEntry(const std::string& materialName, const char* stage);
    static std::string ShaderFilePath(const std::string& materialName, const char* stage);

private:
    // Builds the pipeline for `variant` from the given code.
    std::pair<VkPipelineLayout, VkPipeline> Build(size_t variant, std::vector<char>& vertexCode,
                                                  std::vector<char>& fragmentCode);
    // Builds the variant for the lights in effect now and makes it GetPipeline's.
    void BuildCurrent();
    // The entry of mPipelines for drawing with `pointLights` point lights in effect.
    size_t Variant(uint32_t pointLights) const;
    void ReleasePipelines();

    VulkanRenderer* mRenderer = nullptr;
    Material* mMaterial = nullptr;
    // Kept for a rebuild on a new render pass.
    std::vector<char> mVertexCode;
    std::vector<char> mFragmentCode;
    VkDescriptorSetLayout mDescriptorSetLayout = VK_NULL_HANDLE;
    // By the point lights the fragment shader is specialised to: one entry for a material that
    // reads no lighting, one per count (0 to the most in effect) for one that does.
    std::vector<std::pair<VkPipelineLayout, VkPipeline>> mPipelines{
        {VK_NULL_HANDLE, VK_NULL_HANDLE}};
    size_t mBuilt = 0;
    bool bLit = false;
};

} // namespace lorvane
