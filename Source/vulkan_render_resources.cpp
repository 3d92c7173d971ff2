/*
 * Holds per-drawable GPU state: the material's pipeline and layout, per-frame mapped uniform
 * buffers for transformations and packed material parameters, and one descriptor set per frame in
 * flight. Geometry comes either from a mesh's vertex and index buffers or from two streamed quad
 * buffers. Initialize and the renderer's rebuild notification both go through AcquireResources,
 * which calls Shutdown first so repeated acquisition replaces the old state. The release
 * notification calls Shutdown. Mesh drawables draw with SubmitResources; meshless ones call
 * MapQuads, fill the vertices, then SubmitQuads in the same frame.
 */
#include "vulkan_render_resources.h"

#include "image_data_gpu.h"
#include "material.h"
#include "mesh_data_gpu.h"
#include "texture_cache.h"
#include "vulkan_material_resources.h"
#include "vulkan_mesh_resources.h"
#include "vulkan_renderer.h"
#include "vulkan_texture_resources.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace lorvane {

namespace {

constexpr VkDeviceSize kTransformationBlockSize = sizeof(Transformations3D);
constexpr VkMemoryPropertyFlags kUniformMemory =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

// A quad is two triangles sharing two corners: four vertices and six indices.
constexpr VkDeviceSize kQuadVertexBytes = 4 * sizeof(Vertex2D);
constexpr VkDeviceSize kQuadIndexBytes = 6 * sizeof(uint32_t);

std::string MaterialName(const Material* material) {
    return material->GetMaterialSettings().materialName;
}

} // namespace

// Registering makes the renderer call OnRenderResourcesRelease and OnRenderResourcesRebuild around
// its own resource rebuilds.
VulkanRenderResources::VulkanRenderResources(VulkanRenderer* renderer)
    : mRenderer(renderer), mQuadVertices(renderer, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT),
      mQuadIndices(renderer, VK_BUFFER_USAGE_INDEX_BUFFER_BIT) {
    mRenderer->RegisterObserver(this);
}

// Unregisters so the renderer never notifies this object after it is destroyed.
VulkanRenderResources::~VulkanRenderResources() { mRenderer->UnregisterObserver(this); }

// A null meshData selects the streamed-quad path; textureCache may be null only for materials
// without textures, since a texture lookup without it throws.
void VulkanRenderResources::Initialize(Material* material, MeshDataGpu* meshData,
                                       TextureCache* textureCache) {
    mMaterial = material;
    mMeshData = meshData;
    mTextureCache = textureCache;
    AcquireResources();
}

// Writes this frame's uniform blocks before recording the draw that reads them; DrawIndexed throws
// for meshless resources.
void VulkanRenderResources::SubmitResources(Transformations2D& transformations,
                                            const PackedMaterialData& materialParameters) {
    RequireAcquired();
    UpdateTransformations(transformations);
    UpdateMaterialParameters(materialParameters);
    DrawIndexed();
}

void VulkanRenderResources::SubmitResources(Transformations3D& transformations,
                                            const PackedMaterialData& materialParameters) {
    RequireAcquired();
    UpdateTransformations(transformations);
    UpdateMaterialParameters(materialParameters);
    DrawIndexed();
}

// Works on partly built state, since each loop covers only buffers actually pushed. Clearing
// mDescriptorSets makes RequireAcquired fail until the next acquire.
void VulkanRenderResources::Shutdown() {
    VkDevice device = mRenderer->GetLogicalDevice();
    if (mDescriptorPool != VK_NULL_HANDLE) {
        // Frees the sets with it.
        vkDestroyDescriptorPool(device, mDescriptorPool, nullptr);
        mDescriptorPool = VK_NULL_HANDLE;
    }
    mDescriptorSets.clear();
    // Freeing mapped memory unmaps it.
    for (size_t frame = 0; frame < mTransformationBuffers.size(); ++frame) {
        vkDestroyBuffer(device, mTransformationBuffers[frame], nullptr);
        vkFreeMemory(device, mTransformationBuffersMemory[frame], nullptr);
    }
    mTransformationBuffers.clear();
    mTransformationBuffersMemory.clear();
    mTransformationsMapped.clear();
    for (size_t frame = 0; frame < mMaterialParametersBuffers.size(); ++frame) {
        vkDestroyBuffer(device, mMaterialParametersBuffers[frame], nullptr);
        vkFreeMemory(device, mMaterialParametersMemory[frame], nullptr);
    }
    mMaterialParametersBuffers.clear();
    mMaterialParametersMemory.clear();
    mMaterialParametersMapped.clear();
    mQuadVertices.Release();
    mQuadIndices.Release();
    // Pipeline, layout and geometry buffers are only forgotten, not destroyed: they are taken from
    // the material and mesh resources.
    mGraphicsPipeline = VK_NULL_HANDLE;
    mPipelineLayout = VK_NULL_HANDLE;
    mVertexBuffer = VK_NULL_HANDLE;
    mIndexBuffer = VK_NULL_HANDLE;
}

// Renderer hook: the device objects here are dropped before the renderer rebuilds its own.
void VulkanRenderResources::OnRenderResourcesRelease() { Shutdown(); }

// Renderer hook: after a rebuild everything is made again from the stored material, mesh and
// cache.
void VulkanRenderResources::OnRenderResourcesRebuild() { AcquireResources(); }

void VulkanRenderResources::AcquireResources() {
    // Without a material, nothing has been initialised yet, so a rebuild notification before
    // Initialize is a no-op.
    if (mMaterial == nullptr) {
        return;
    }
    // A second Initialize replaces what the first one made instead of leaking it.
    Shutdown();
    auto* materialResources =
        static_cast<VulkanMaterialResources*>(mMaterial->GetMaterialRenderResources());
    if (materialResources == nullptr) {
        throw std::runtime_error("material \"" + MaterialName(mMaterial) +
                                 "\" has no pipeline: initialise its render resources before "
                                 "the drawables that use it");
    }
    mGraphicsPipeline = materialResources->GetPipeline();
    mPipelineLayout = materialResources->GetPipelineLayout();

    if (mMeshData == nullptr) {
        // Streamed quads: the vertices come every frame, so only Vertex2D pipelines fit.
        if (mMaterial->GetMaterialSettings().materialDomain != MaterialDomain::Sprite2D) {
            throw std::runtime_error("material \"" + MaterialName(mMaterial) +
                                     "\" cannot draw a sprite batch: it is not of the Sprite2D "
                                     "domain");
        }
        mVertexBuffer = VK_NULL_HANDLE;
        mIndexBuffer = VK_NULL_HANDLE;
        mIndexCount = 0;
        // The quad vertex and index buffers are not made here; MapQuads reserves them on demand.
        CreateUniformBuffers();
        CreateDescriptorPool();
        CreateDescriptorSet();
        return;
    }

    // Asking for the mesh's resources uploads it when it is not on the GPU yet.
    auto* meshResources = static_cast<VulkanMeshResources*>(mMeshData->GetMeshRenderResources());
    // Both buffers are needed, since every draw is indexed.
    if (meshResources == nullptr || !meshResources->IsOnGPU() ||
        meshResources->GetIndexBuffer() == VK_NULL_HANDLE) {
        throw std::runtime_error("mesh drawn with material \"" + MaterialName(mMaterial) +
                                 "\" has no vertices or indices on the GPU: a model file without "
                                 "meshes cannot be drawn");
    }
    mVertexBuffer = meshResources->GetVertexBuffer();
    mIndexBuffer = meshResources->GetIndexBuffer();
    // The count comes from the CPU-side index array, matching the GPU copy uploaded from it.
    mIndexCount = static_cast<uint32_t>(mMeshData->GetIndices().size());

    CreateUniformBuffers();
    CreateDescriptorPool();
    CreateDescriptorSet();
}

void VulkanRenderResources::CreateUniformBuffers() {
    CreateMappedUniforms(kTransformationBlockSize, mTransformationBuffers,
                         mTransformationBuffersMemory, mTransformationsMapped);
    // The parameter block size is fixed now by packing the material once; per-frame updates copy
    // at most this many bytes.
    mParameterBlockSize = mMaterial->PackMaterialParameters().buffer.size();
    // With no parameters, no parameter buffers exist and no binding is made for them, so textures
    // start one binding earlier.
    if (mParameterBlockSize == 0) {
        return;
    }
    CreateMappedUniforms(mParameterBlockSize, mMaterialParametersBuffers,
                         mMaterialParametersMemory, mMaterialParametersMapped);
}

void VulkanRenderResources::CreateMappedUniforms(VkDeviceSize size,
                                                 std::vector<VkBuffer>& buffers,
                                                 std::vector<VkDeviceMemory>& memories,
                                                 std::vector<void*>& mapped) {
    // Grown one frame at a time, so Shutdown finds exactly what was made if a step throws.
    for (int frame = 0; frame < MAX_FRAMES_IN_FLIGHT; ++frame) {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        mRenderer->CreateBuffer(size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, kUniformMemory, buffer,
                                memory);
        buffers.push_back(buffer);
        memories.push_back(memory);
        void* pointer = nullptr;
        if (vkMapMemory(mRenderer->GetLogicalDevice(), memory, 0, size, 0, &pointer) !=
            VK_SUCCESS) {
            throw std::runtime_error("failed to map uniform buffer memory!");
        }
        mapped.push_back(pointer);
    }
}

// Each frame's set has one uniform descriptor for transformations, one for parameters if present,
// and one image sampler per texture. For example, with 2 frames, parameters and 3 textures, the
// pool holds 4 uniform and 6 sampler descriptors for 2 sets.
void VulkanRenderResources::CreateDescriptorPool() {
    std::vector<VkDescriptorPoolSize> poolSizes;
    poolSizes.push_back({VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, MAX_FRAMES_IN_FLIGHT});
    if (!mMaterialParametersBuffers.empty()) {
        poolSizes.push_back({VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, MAX_FRAMES_IN_FLIGHT});
    }
    for (size_t texture = 0; texture < mMaterial->GetTextures().size(); ++texture) {
        poolSizes.push_back({VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, MAX_FRAMES_IN_FLIGHT});
    }

    VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    poolInfo.poolSizeCount = static_cast<uint32_t>(poolSizes.size());
    poolInfo.pPoolSizes = poolSizes.data();
    poolInfo.maxSets = MAX_FRAMES_IN_FLIGHT;
    if (vkCreateDescriptorPool(mRenderer->GetLogicalDevice(), &poolInfo, nullptr,
                               &mDescriptorPool) != VK_SUCCESS) {
        throw std::runtime_error("failed to create descriptor pool!");
    }
}

// Binding order must match the material's set layout: 0 is transformations, then parameters if
// any, then one binding per texture in GetTextures order. For example, no parameters and two
// textures give bindings 0, 1 and 2 as uniform, sampler and sampler.
void VulkanRenderResources::CreateDescriptorSet() {
    auto* materialResources =
        static_cast<VulkanMaterialResources*>(mMaterial->GetMaterialRenderResources());
    // Allocation takes one layout per set, so the same layout is repeated for each frame.
    const std::vector<VkDescriptorSetLayout> layouts(MAX_FRAMES_IN_FLIGHT,
                                                     materialResources->GetDescriptorSetLayout());
    VkDescriptorSetAllocateInfo allocInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocInfo.descriptorPool = mDescriptorPool;
    allocInfo.descriptorSetCount = MAX_FRAMES_IN_FLIGHT;
    allocInfo.pSetLayouts = layouts.data();
    mDescriptorSets.resize(MAX_FRAMES_IN_FLIGHT);
    const VkResult result =
        vkAllocateDescriptorSets(mRenderer->GetLogicalDevice(), &allocInfo, mDescriptorSets.data());
    if (result != VK_SUCCESS) {
        throw std::runtime_error("failed to allocate descriptor sets! Error: " +
                                 std::to_string(static_cast<int>(result)));
    }

    // The textures are the same for both frames: look them up once.
    const std::vector<std::string> textureNames = mMaterial->GetTextures();
    std::vector<VkDescriptorImageInfo> imageInfos(textureNames.size());
    for (size_t i = 0; i < textureNames.size(); ++i) {
        // With no texture cache every lookup yields null, so any texture of the material throws
        // below.
        const std::shared_ptr<ImageDataGpu> texture =
            mTextureCache != nullptr ? mTextureCache->GetTextureResources(textureNames[i])
                                     : nullptr;
        auto* textureResources =
            texture != nullptr
                ? static_cast<VulkanTextureResources*>(texture->GetTextureRenderResources())
                : nullptr;
        if (textureResources == nullptr || !textureResources->IsTextureLoadedInGPU()) {
            throw std::runtime_error("texture \"" + textureNames[i] + "\" of material \"" +
                                     MaterialName(mMaterial) +
                                     "\" is not loaded: put " + textureNames[i] +
                                     ".png or .jpg in Content/Textures (or the archive)");
        }
        imageInfos[i].imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        imageInfos[i].imageView = textureResources->GetVkImageView();
        // Streamed quads face the camera: see GetSpriteSampler.
        imageInfos[i].sampler = mMeshData == nullptr ? mRenderer->GetSpriteSampler()
                                                     : textureResources->GetVkSampler();
    }

    for (int frame = 0; frame < MAX_FRAMES_IN_FLIGHT; ++frame) {
        // Both infos live until vkUpdateDescriptorSets at the end of the iteration, because the
        // writes keep pointers to them.
        VkDescriptorBufferInfo transformationInfo{mTransformationBuffers[frame], 0,
                                                  kTransformationBlockSize};
        VkDescriptorBufferInfo parameterInfo{};
        std::vector<VkWriteDescriptorSet> writes;
        uint32_t binding = 0;

        // One write is reused and copied into the vector at each push, changing only the binding,
        // type and info pointer.
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstSet = mDescriptorSets[frame];
        write.dstArrayElement = 0;
        write.descriptorCount = 1;

        write.dstBinding = binding++;
        write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        write.pBufferInfo = &transformationInfo;
        writes.push_back(write);

        if (!mMaterialParametersBuffers.empty()) {
            parameterInfo = {mMaterialParametersBuffers[frame], 0, mParameterBlockSize};
            write.dstBinding = binding++;
            write.pBufferInfo = &parameterInfo;
            writes.push_back(write);
        }

        // Cleared so the image writes carry no buffer info left over from the uniform writes.
        write.pBufferInfo = nullptr;
        write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        for (const VkDescriptorImageInfo& imageInfo : imageInfos) {
            write.dstBinding = binding++;
            // Points into imageInfos, which outlives every iteration's update call.
            write.pImageInfo = &imageInfo;
            writes.push_back(write);
        }

        vkUpdateDescriptorSets(mRenderer->GetLogicalDevice(), static_cast<uint32_t>(writes.size()),
                               writes.data(), 0, nullptr);
    }
}

void VulkanRenderResources::UpdateTransformations(Transformations2D& transformations) {
    // Writes only the current frame's buffer, leaving the other frame in flight's copy untouched.
    std::memcpy(mTransformationsMapped[mRenderer->GetCurrentFrame()], &transformations,
                kTransformationBlockSize);
}

void VulkanRenderResources::UpdateTransformations(Transformations3D& transformations) {
    // Negates the projection's Y scale for Vulkan's downward Y axis. It modifies the caller's
    // struct in place, so submitting the same struct twice flips it back.
    transformations.proj[1][1] *= -1.0f;
    std::memcpy(mTransformationsMapped[mRenderer->GetCurrentFrame()], &transformations,
                kTransformationBlockSize);
}

void VulkanRenderResources::UpdateMaterialParameters(const PackedMaterialData& materialParameters) {
    // The buffers hold exactly the block packed at acquire time; never write past them.
    if (materialParameters.buffer.empty() || mMaterialParametersMapped.empty()) {
        return;
    }
    // Never writes past the buffers: if the material packs 80 bytes now but packed 64 at acquire
    // time, only 64 are copied.
    const size_t size =
        std::min(materialParameters.buffer.size(), static_cast<size_t>(mParameterBlockSize));
    std::memcpy(mMaterialParametersMapped[mRenderer->GetCurrentFrame()],
                materialParameters.buffer.data(), size);
}

Vertex2D* VulkanRenderResources::MapQuads(size_t quadCount) {
    RequireAcquired();
    if (mMeshData != nullptr) {
        throw std::runtime_error("quads can only be streamed by resources initialised without "
                                 "a mesh");
    }
    if (quadCount == 0) {
        return nullptr;
    }
    bool grewIndices = false;
    // The index buffer is reserved first; when Reserve reports growth, the new buffer's indices
    // are written.
    auto* indices = static_cast<uint32_t*>(
        mQuadIndices.Reserve(static_cast<VkDeviceSize>(quadCount) * kQuadIndexBytes, grewIndices));
    if (grewIndices) {
        // Written once per growth of the slot, never per frame.
        const size_t capacity = mQuadIndices.CurrentCapacity() / kQuadIndexBytes;
        for (size_t quad = 0; quad < capacity; ++quad) {
            const uint32_t first = static_cast<uint32_t>(quad * 4);
            uint32_t* out = indices + quad * 6;
            out[0] = first;
            out[1] = first + 1;
            out[2] = first + 2;
            out[3] = first + 2;
            out[4] = first + 3;
            out[5] = first;
        }
    }
    bool grewVertices = false;
    // The caller fills quadCount * 4 vertices at this pointer each frame before SubmitQuads.
    return static_cast<Vertex2D*>(mQuadVertices.Reserve(
        static_cast<VkDeviceSize>(quadCount) * kQuadVertexBytes, grewVertices));
}

void VulkanRenderResources::SubmitQuads(Transformations2D& transformations,
                                        const PackedMaterialData& materialParameters,
                                        size_t quadCount) {
    RequireAcquired();
    if (quadCount == 0) {
        return;
    }
    // Checks against the reserved capacities in bytes. For example, 10 quads need 10 * 6 * 4 = 240
    // index bytes.
    if (quadCount * kQuadVertexBytes > mQuadVertices.CurrentCapacity() ||
        quadCount * kQuadIndexBytes > mQuadIndices.CurrentCapacity()) {
        throw std::runtime_error("more quads submitted than were mapped this frame");
    }
    UpdateTransformations(transformations);
    UpdateMaterialParameters(materialParameters);
    // Six indices per quad, drawn from the buffers MapQuads reserved this frame.
    BindAndDraw(mQuadVertices.CurrentBuffer(), mQuadIndices.CurrentBuffer(),
                static_cast<uint32_t>(quadCount * 6));
}

void VulkanRenderResources::RequireAcquired() const {
    // Descriptor sets exist only between a successful allocation and the next Shutdown, so they
    // mark acquired state.
    if (mDescriptorSets.empty()) {
        throw std::runtime_error("drawable resources were drawn without being acquired: "
                                 "call Initialize before drawing");
    }
}

void VulkanRenderResources::DrawIndexed() {
    // Meshless resources have null vertex and index buffers here; their geometry goes through
    // SubmitQuads.
    if (mMeshData == nullptr) {
        throw std::runtime_error("resources initialised without a mesh draw quads: use "
                                 "MapQuads and SubmitQuads");
    }
    BindAndDraw(mVertexBuffer, mIndexBuffer, mIndexCount);
}

// Records into the renderer's current command buffer: the pipeline, the vertex buffer at binding 0
// with offset 0, 32-bit indices, the current frame's descriptor set as set 0, then one instance of
// indexCount indices.
void VulkanRenderResources::BindAndDraw(VkBuffer vertexBuffer, VkBuffer indexBuffer,
                                        uint32_t indexCount) {
    const VkCommandBuffer commandBuffer = mRenderer->GetCurrentCommandBuffer();
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, mGraphicsPipeline);
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer, &offset);
    vkCmdBindIndexBuffer(commandBuffer, indexBuffer, 0, VK_INDEX_TYPE_UINT32);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, mPipelineLayout, 0, 1,
                            &mDescriptorSets[mRenderer->GetCurrentFrame()], 0, nullptr);
    vkCmdDrawIndexed(commandBuffer, indexCount, 1, 0, 0, 0);
}

} // namespace lorvane
