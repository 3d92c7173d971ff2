/*
 * Loads a material's vertex and fragment SPIR-V from the package or the shaders folder, creates
 * its descriptor set layout and keeps its graphics pipelines, built by the renderer. Unlit
 * materials have one pipeline; lit ones have one per point-light count. Only the current count's
 * pipeline is built eagerly, and the rest are built on demand by Pipeline. As a render-pass client
 * it drops and rebuilds pipelines when the pass changes, and ReloadShaders swaps in code re-read
 * from disk. Every handle is released through the renderer's Defer, so frames in flight keep using
 * it.
 */
#include "vulkan_material_resources.h"

#include "material.h"
#include "utility.h"
#include "vulkan_renderer.h"

#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace lorvane {

namespace {

constexpr const char* kVertexStage = "vert";
constexpr const char* kFragmentStage = "frag";

// Material "Stone" and stage "vert" give "Stone_vert.spv".
std::string ShaderFileName(const std::string& materialName, const char* stage) {
    return materialName + "_" + stage + ".spv";
}

// Reads one stage's binary and refuses an empty one: Vulkan needs complete SPIR-V code, and an
// unreadable archive entry only comes back as no bytes.
std::vector<char> ReadShaderStage(const std::string& materialName, const std::string& shaderName,
                                  const char* stage, bool fromPackage) {
    std::vector<char> code;
    std::string source;
    if (fromPackage) {
        source = VulkanMaterialResources::PackedShaderEntry(shaderName, stage);
        const std::vector<unsigned char> bytes = Utility::ReadPackedFile(source);
        code.assign(bytes.begin(), bytes.end());
    } else {
        source = VulkanMaterialResources::ShaderFilePath(shaderName, stage);
        code = Utility::ReadShaderBinaryFile(source);
    }
    if (code.empty()) {
        throw std::runtime_error("material \"" + materialName + "\": shader binary \"" + source +
                                 "\" is missing or empty");
    }
    // A non-empty binary that fails the SPIR-V check names its path on stderr and then throws the
    // same error as a refused shader module.
    if (!VulkanRenderer::LooksLikeSpirv(code)) {
        std::cerr << "material \"" << materialName << "\": shader binary \"" << source
                  << "\" is not SPIR-V; recompile it with glslc" << std::endl;
        throw std::runtime_error("failed to create shader module!");
    }
    return code;
}

} // namespace

VulkanMaterialResources::VulkanMaterialResources(VulkanRenderer* renderer) : mRenderer(renderer) {}

// Unregisters even when Shutdown was never called.
VulkanMaterialResources::~VulkanMaterialResources() {
    if (mRenderer != nullptr) {
        mRenderer->UnregisterRenderPassClient(this);
    }
}

// PackedShaderEntry("Stone", "frag") gives "Shaders/Stone/Stone_frag.spv".
std::string VulkanMaterialResources::PackedShaderEntry(const std::string& materialName,
                                                       const char* stage) {
    // Archive entry names always use "/".
    return "Shaders/" + materialName + "/" + ShaderFileName(materialName, stage);
}

std::string VulkanMaterialResources::ShaderFilePath(const std::string& materialName,
                                                    const char* stage) {
    return (Utility::GetShadersFolderPath() / materialName / ShaderFileName(materialName, stage))
        .string();
}

void VulkanMaterialResources::Initialize(Material* material) {
    mMaterial = material;
    mDescriptorSetLayout = mRenderer->CreateDescriptorSetLayout(material);

    const MaterialSettings settings = material->GetMaterialSettings();
    const std::string& name = settings.materialName;
    // An empty shaderName means the material loads shaders named after itself.
    const std::string& shader = settings.shaderName.empty() ? name : settings.shaderName;
    const bool fromPackage = Utility::IsPackageProvided();
    mVertexCode = ReadShaderStage(name, shader, kVertexStage, fromPackage);
    mFragmentCode = ReadShaderStage(name, shader, kFragmentStage, fromPackage);

    bLit = settings.readsLighting;
    // A lit material gets one slot per point-light count from 0 to 8, which makes 9 slots; an
    // unlit one gets a single slot. Every slot starts empty.
    mPipelines.assign(bLit ? VulkanLightingBlock::kMaxPointLights + 1 : 1,
                      {VK_NULL_HANDLE, VK_NULL_HANDLE});
    BuildCurrent();
    mRenderer->RegisterRenderPassClient(this);
}

// Counts above the maximum share the last variant: 12 lights with 9 slots give variant 8. Unlit
// materials always use 0.
size_t VulkanMaterialResources::Variant(uint32_t pointLights) const {
    return bLit ? std::min<size_t>(pointLights, mPipelines.size() - 1) : 0;
}

std::pair<VkPipelineLayout, VkPipeline>
VulkanMaterialResources::Build(size_t variant, std::vector<char>& vertexCode,
                               std::vector<char>& fragmentCode) {
    // Unlit materials pass -1 in place of a light count.
    return mRenderer->CreateGraphicsPipeline(mMaterial, mDescriptorSetLayout, vertexCode,
                                             fragmentCode, bLit ? static_cast<int>(variant) : -1);
}

void VulkanMaterialResources::BuildCurrent() {
    mBuilt = Variant(mRenderer->PointLightCount());
    mPipelines[mBuilt] = Build(mBuilt, mVertexCode, mFragmentCode);
}

const std::pair<VkPipelineLayout, VkPipeline>&
VulkanMaterialResources::Pipeline(uint32_t pointLights) {
    const size_t variant = Variant(pointLights);
    std::pair<VkPipelineLayout, VkPipeline>& pipeline = mPipelines[variant];
    // A missing variant is built on first request. After Shutdown cleared the layout, nothing is
    // built and the empty pair is returned.
    if (pipeline.second == VK_NULL_HANDLE && mDescriptorSetLayout != VK_NULL_HANDLE) {
        pipeline = Build(variant, mVertexCode, mFragmentCode);
    }
    return pipeline;
}

void VulkanMaterialResources::ReloadShaders() {
    // Does nothing before Initialize or when GetPipeline reports no pipeline.
    if (mMaterial == nullptr || GetPipeline() == VK_NULL_HANDLE) {
        return;
    }
    const MaterialSettings settings = mMaterial->GetMaterialSettings();
    const std::string& name = settings.materialName;
    const std::string& shader = settings.shaderName.empty() ? name : settings.shaderName;
    // Always reads the loose files in the shaders folder, never the package.
    std::vector<char> vertexCode = ReadShaderStage(name, shader, kVertexStage, false);
    std::vector<char> fragmentCode = ReadShaderStage(name, shader, kFragmentStage, false);
    // Built before anything is released: code the driver refuses leaves the old pipelines.
    const size_t variant = Variant(mRenderer->PointLightCount());
    const std::pair<VkPipelineLayout, VkPipeline> pipeline =
        Build(variant, vertexCode, fragmentCode);
    // Every variant goes, not only the rebuilt one, because all of them hold the old code. The
    // others are rebuilt by Pipeline from the code swapped in below.
    ReleasePipelines();
    mBuilt = variant;
    mPipelines[mBuilt] = pipeline;
    // Later on-demand builds use the new code; the old code leaves with the locals.
    mVertexCode.swap(vertexCode);
    mFragmentCode.swap(fragmentCode);
}

void VulkanMaterialResources::OnRenderPassChanged() {
    if (GetPipeline() == VK_NULL_HANDLE) {
        return;
    }
    // Pipelines are created against a render pass, so every variant is dropped. Only the current
    // one is rebuilt here, and the others come back through Pipeline.
    ReleasePipelines();
    BuildCurrent();
}

void VulkanMaterialResources::ReleasePipelines() {
    // The deferred lambdas capture copies of the renderer pointer and the handles, not this
    // object, so they can run after it is gone.
    VulkanRenderer* renderer = mRenderer;
    for (std::pair<VkPipelineLayout, VkPipeline>& entry : mPipelines) {
        // Empty slots are skipped, so nothing is deferred for them.
        if (entry.first == VK_NULL_HANDLE && entry.second == VK_NULL_HANDLE) {
            continue;
        }
        const std::pair<VkPipelineLayout, VkPipeline> pipeline = entry;
        mRenderer->Defer([renderer, pipeline] {
            vkDestroyPipeline(renderer->GetLogicalDevice(), pipeline.second, nullptr);
            vkDestroyPipelineLayout(renderer->GetLogicalDevice(), pipeline.first, nullptr);
        });
        // Clearing the slot keeps a later release from destroying the same handles twice.
        entry = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    }
}

void VulkanMaterialResources::Shutdown() {
    mRenderer->UnregisterRenderPassClient(this);
    if (mDescriptorSetLayout != VK_NULL_HANDLE) {
        const VkDescriptorSetLayout layout = mDescriptorSetLayout;
        VulkanRenderer* renderer = mRenderer;
        // The layout is deferred like the pipelines, because frames still on the GPU may be using
        // it.
        mRenderer->Defer([renderer, layout] {
            vkDestroyDescriptorSetLayout(renderer->GetLogicalDevice(), layout, nullptr);
        });
    }
    ReleasePipelines();
    // Reset so that a second Shutdown, or one after a failed Initialize, destroys nothing twice.
    mDescriptorSetLayout = VK_NULL_HANDLE;
    mVertexCode.clear();
    mFragmentCode.clear();
}

} // namespace lorvane
