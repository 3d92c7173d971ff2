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
    VkPipelineLayout GetPipelineLayout() const { return mPipelinePair.first; }
    VkPipeline GetPipeline() const { return mPipelinePair.second; }

    // Where the material's shaders are looked up: the archive entry names ("Shaders/N/N_vert.spv")
    // and the file paths below the shader folder.
    static std::string PackedShaderEntry(const std::string& materialName, const char* stage);
    static std::string ShaderFilePath(const std::string& materialName, const char* stage);

private:
    void ReleasePipeline();

    VulkanRenderer* mRenderer = nullptr;
    Material* mMaterial = nullptr;
    // Kept for a rebuild on a new render pass.
    std::vector<char> mVertexCode;
    std::vector<char> mFragmentCode;
    VkDescriptorSetLayout mDescriptorSetLayout = VK_NULL_HANDLE;
    std::pair<VkPipelineLayout, VkPipeline> mPipelinePair{VK_NULL_HANDLE, VK_NULL_HANDLE};
};

} // namespace lorvane
