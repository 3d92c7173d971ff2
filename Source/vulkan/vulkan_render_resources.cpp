/*
 * Records draw commands for one drawable from its material, its mesh or streamed geometry, and its
 * textures. Acquiring finds the material's pipeline, the mesh's buffers and a shared descriptor
 * set keyed by set layout, uniform block sizes and resolved images. Each draw then pushes the
 * uniform blocks into the frame's uniform ring and binds everything. There are four paths:
 * SubmitResources draws a mesh; MapQuads then SubmitQuads stream quads for a meshless Sprite2D
 * material; MapInstances then SubmitInstances draw an instanced mesh; MapDrawQuads hands quads to
 * the renderer's 2D batch. Before drawing, mesh and texture change counters are compared against
 * snapshots so that replaced content is followed. Initialize must precede any Map or Submit call,
 * which RequireAcquired enforces.
 */
#include "vulkan_render_resources.h"

#include "image_data_gpu.h"
#include "instanced_mesh.h"
#include "material.h"
#include "mesh_data_gpu.h"
#include "texture_cache.h"
#include "vulkan_batch_2d.h"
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

// The transformation block is always pushed at this size, for both 2D and 3D draws; the
// static_assert below keeps that valid for the 2D form.
constexpr VkDeviceSize kTransformationBlockSize = sizeof(Transformations3D);
static_assert(sizeof(Transformations2D) == sizeof(Transformations3D),
              "both forms fill the same transformation block");

// A quad is 4 vertices and 6 indices (two triangles). For example, 100 quads need 100 * 6 * 4 =
// 2400 index bytes.
constexpr VkDeviceSize kQuadVertexBytes = 4 * sizeof(Vertex2D);
constexpr VkDeviceSize kQuadIndexBytes = 6 * sizeof(uint32_t);

// The material must be non-null.
std::string MaterialName(const Material* material) {
    return material->GetMaterialSettings().materialName;
}

} // namespace

// The three owned buffers grow on demand: quad vertices, quad indices and per-instance data for
// binding 1.
VulkanRenderResources::VulkanRenderResources(VulkanRenderer* renderer)
    : mRenderer(renderer), mQuadVertices(renderer, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT),
      mQuadIndices(renderer, VK_BUFFER_USAGE_INDEX_BUFFER_BIT),
      mInstances(renderer, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT) {}

VulkanRenderResources::~VulkanRenderResources() = default;

// With a null material nothing is acquired, so a drawable that was never acquired throws from
// RequireAcquired on its first draw.
void VulkanRenderResources::Initialize(Material* material, MeshDataGpu* meshData,
                                       TextureCache* textureCache) {
    mMaterial = material;
    mMeshData = meshData;
    mTextureCache = textureCache;
    AcquireResources();
}

void VulkanRenderResources::SubmitResources(Transformations2D& transformations,
                                            const PackedMaterialData& materialParameters) {
    RequireAcquired();
    if (mMeshData == nullptr) {
        throw std::runtime_error("resources initialised without a mesh draw quads: use "
                                 "MapQuads and SubmitQuads");
    }
    FollowMeshChanges();
    Draw(&transformations, materialParameters, mVertexBuffer, mIndexBuffer, mIndexCount);
}

void VulkanRenderResources::SubmitResources(Transformations3D& transformations,
                                            const PackedMaterialData& materialParameters) {
    RequireAcquired();
    if (mMeshData == nullptr) {
        throw std::runtime_error("resources initialised without a mesh draw quads: use "
                                 "MapQuads and SubmitQuads");
    }
    // An instanced pipeline reads binding 1, which this path never binds.
    if (bInstanced) {
        throw std::runtime_error("material \"" + MaterialName(mMaterial) +
                                 "\" draws instances: use MapInstances and SubmitInstances");
    }
    FollowMeshChanges();
    // Negates the projection's Y scale because Vulkan's clip-space Y points down. The caller's
    // matrix is changed in place. The 2D path leaves its projection untouched.
    transformations.proj[1][1] *= -1.0f;
    Draw(&transformations, materialParameters, mVertexBuffer, mIndexBuffer, mIndexCount);
}

// Also runs at the start of every acquire and on a failed one, so it runs while mSets is still
// null as well.
void VulkanRenderResources::Shutdown() {
    mRenderer->SharedSets().Release(mSets);
    mSets = nullptr;
    mQuadVertices.Release();
    mQuadIndices.Release();
    mInstances.Release();
    mMaterialResources = nullptr;
    mVertexBuffer = VK_NULL_HANDLE;
    mIndexBuffer = VK_NULL_HANDLE;
}

void VulkanRenderResources::AcquireResources() {
    if (mMaterial == nullptr) {
        return;
    }
    // A second Initialize replaces what the first one made instead of leaking it.
    Shutdown();
    // The material's pipeline must already exist; a null result means its render resources were
    // never initialised.
    mMaterialResources =
        static_cast<VulkanMaterialResources*>(mMaterial->GetMaterialRenderResources());
    if (mMaterialResources == nullptr) {
        throw std::runtime_error("material \"" + MaterialName(mMaterial) +
                                 "\" has no pipeline: initialise its render resources before "
                                 "the drawables that use it");
    }

    if (mMeshData == nullptr) {
        // Streamed quads: the vertices come every frame, so only Vertex2D pipelines fit.
        if (mMaterial->GetMaterialSettings().materialDomain != MaterialDomain::Sprite2D) {
            // Cleared before throwing so a failed acquire leaves mSets and mMaterialResources both
            // null, and later draws throw from RequireAcquired.
            mMaterialResources = nullptr;
            throw std::runtime_error("material \"" + MaterialName(mMaterial) +
                                     "\" cannot draw a sprite batch: it is not of the Sprite2D "
                                     "domain");
        }
        // Streamed quads take their index count from quadCount at submit time.
        mIndexCount = 0;
    } else {
        // Asking for the mesh's resources uploads it when it is not on the GPU yet.
        auto* meshResources =
            static_cast<VulkanMeshResources*>(mMeshData->GetMeshRenderResources());
        if (meshResources == nullptr || !meshResources->IsOnGPU() ||
            meshResources->GetIndexBuffer() == VK_NULL_HANDLE) {
            mMaterialResources = nullptr;
            throw std::runtime_error("mesh drawn with material \"" + MaterialName(mMaterial) +
                                     "\" has no vertices or indices on the GPU: a model file "
                                     "without meshes cannot be drawn");
        }
        mVertexBuffer = meshResources->GetVertexBuffer();
        mIndexBuffer = meshResources->GetIndexBuffer();
        mIndexCount = static_cast<uint32_t>(mMeshData->GetIndices().size());
        // Snapshot that FollowMeshChanges compares against to notice a reload.
        mMeshChanges = mMeshData->GetChanges();
    }

    try {
        // The block's size is fixed here and sizes the set's parameter binding.
        // UpdateParameterBlock never resizes it, and an empty block means no parameter binding and
        // no push.
        mParameterBlock = mMaterial->PackMaterialParameters().buffer;
        const MaterialSettings settings = mMaterial->GetMaterialSettings();
        // The batchable setting is honoured only for Sprite2D materials.
        bBatchable = settings.batchable && settings.materialDomain == MaterialDomain::Sprite2D;
        bReadsLighting = settings.readsLighting;
        bInstanced = settings.instanced;
        mParameterBlockSize = mParameterBlock.size();
        VulkanSharedSets::Key key;
        key.layout = mMaterialResources->GetDescriptorSetLayout();
        key.transformationSize = kTransformationBlockSize;
        key.parameterSize = mParameterBlockSize;
        // Zero keys a set without a lighting binding.
        key.lightingSize = bReadsLighting ? sizeof(VulkanLightingBlock::Std140) : 0;
        // Throws for an unloaded texture; the catch then shuts down, which also releases anything
        // acquired before the throw.
        key.images = ResolveTextures();
        mSets = mRenderer->SharedSets().Acquire(key);
        // Taken after the sets are chosen, so only later texture changes trigger a new resolve.
        mTextureChanges = CurrentTextureChanges();
    } catch (...) {
        Shutdown();
        throw;
    }
}

void VulkanRenderResources::FollowMeshChanges() {
    if (mMeshData->GetChanges() == mMeshChanges) {
        return;
    }
    // The mesh took new contents in place (hot reload), uploaded before the frame began: draw
    // its new buffers; the old ones stay alive until no frame in flight reads them.
    auto* meshResources = static_cast<VulkanMeshResources*>(mMeshData->GetMeshRenderResources());
    if (meshResources == nullptr || !meshResources->IsOnGPU() ||
        meshResources->GetIndexBuffer() == VK_NULL_HANDLE) {
        throw std::runtime_error("mesh drawn with material \"" + MaterialName(mMaterial) +
                                 "\" was replaced by one without vertices or indices on the GPU");
    }
    mVertexBuffer = meshResources->GetVertexBuffer();
    mIndexBuffer = meshResources->GetIndexBuffer();
    mIndexCount = static_cast<uint32_t>(mMeshData->GetIndices().size());
    mMeshChanges = mMeshData->GetChanges();
}

uint64_t VulkanRenderResources::CurrentTextureChanges() const {
    return mTextureCache != nullptr ? mTextureCache->GetTextureChanges() : 0;
}

void VulkanRenderResources::FollowTextureChanges() {
    if (CurrentTextureChanges() == mTextureChanges) {
        return;
    }
    // A texture was replaced or its filter changed since the sets were chosen: take the sets
    // of the new images and samplers (the old ones go once no frame in flight binds them).
    VulkanSharedSets::Key key = mSets->key;
    key.images = ResolveTextures();
    VulkanSharedSets::Entry* sets = mRenderer->SharedSets().Acquire(key);
    mRenderer->SharedSets().Release(mSets);
    mSets = sets;
    mTextureChanges = CurrentTextureChanges();
}

void VulkanRenderResources::RefuseOwnTarget() const {
    // A pass cannot sample the image it renders into. A null view means no render target pass is
    // active.
    const VkImageView target = mRenderer->GetPassTexture();
    if (target == VK_NULL_HANDLE) {
        return;
    }
    for (const VkDescriptorImageInfo& image : mSets->key.images) {
        if (image.imageView == target) {
            const std::string& name = mRenderer->GetPassTextureName();
            throw std::runtime_error("render target \"" + name +
                                     "\" cannot be drawn into itself: a drawable in its list "
                                     "samples \"" +
                                     name + "\" (material \"" + MaterialName(mMaterial) +
                                     "\"); show it through another render target");
        }
    }
}

std::vector<VkDescriptorImageInfo> VulkanRenderResources::ResolveTextures() const {
    // For example, material textures {a, b, c} with override {x} become {x, b, c}. Override names
    // past the material's count are dropped, because the set layout has a fixed number of image
    // bindings.
    std::vector<std::string> textureNames = mMaterial->GetTextures();
    // A drawable's own textures take the material's places, in order.
    for (size_t i = 0; i < mTextureOverride.size() && i < textureNames.size(); ++i) {
        textureNames[i] = mTextureOverride[i];
    }
    std::vector<VkDescriptorImageInfo> imageInfos(textureNames.size());
    for (size_t i = 0; i < textureNames.size(); ++i) {
        const std::shared_ptr<ImageDataGpu> texture =
            mTextureCache != nullptr ? mTextureCache->GetTextureResources(textureNames[i])
                                     : nullptr;
        auto* textureResources =
            texture != nullptr
                ? static_cast<VulkanTextureResources*>(texture->GetTextureRenderResources())
                : nullptr;
        // A null cache makes every texture missing and throws here, so the GetFilter call below
        // only runs with a cache.
        if (textureResources == nullptr || !textureResources->IsTextureLoadedInGPU()) {
            throw std::runtime_error("texture \"" + textureNames[i] + "\" of material \"" +
                                     MaterialName(mMaterial) + "\" is not loaded: put " +
                                     textureNames[i] +
                                     ".png or .jpg in Content/Textures (or the archive)");
        }
        imageInfos[i].imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        imageInfos[i].imageView = textureResources->GetVkImageView();
        // Streamed quads face the camera: see GetSpriteSampler.
        if (mTextureCache->GetFilter(textureNames[i]) == TextureFilter::Nearest) {
            imageInfos[i].sampler = mRenderer->GetNearestSampler();
        } else {
            imageInfos[i].sampler = mMeshData == nullptr ? mRenderer->GetSpriteSampler()
                                                         : textureResources->GetVkSampler();
        }
    }
    return imageInfos;
}

void VulkanRenderResources::Draw(const void* transformations,
                                 const PackedMaterialData& materialParameters,
                                 VkBuffer vertexBuffer, VkBuffer indexBuffer, uint32_t indexCount,
                                 VkBuffer instanceBuffer, uint32_t instanceCount) {
    // Textures are followed and the own-target check runs before anything is pushed or recorded,
    // so a throw leaves the ring and the command buffer untouched.
    FollowTextureChanges();
    RefuseOwnTarget();
    const size_t slot = mRenderer->GetCurrentFrame();
    VulkanUniformRing& uniforms = mRenderer->Uniforms();
    if (mParameterBlockSize > 0) {
        UpdateParameterBlock(materialParameters);
    }
    uint32_t offsets[3] = {};
    uint32_t offsetCount = 0;
    // Every block must sit in the same buffer: when a push moved the ring to a new one, the
    // blocks go again into the new one, which has room for them.
    uint64_t generation = 0;
    // For example, the transformation block fits in ring buffer A, but the parameter push
    // overflows into buffer B and changes the generation. The loop then pushes both blocks again,
    // so they land together in B.
    do {
        generation = uniforms.Generation(slot);
        offsetCount = 0;
        offsets[offsetCount++] = uniforms.Push(slot, transformations, kTransformationBlockSize);
        if (mParameterBlockSize > 0) {
            offsets[offsetCount++] =
                uniforms.Push(slot, mParameterBlock.data(), mParameterBlock.size());
        }
        if (bReadsLighting) {
            offsets[offsetCount++] = mRenderer->LightingOffset();
        }
    } while (generation != uniforms.Generation(slot));
    // After the pushes: a push may have moved the ring to a new buffer.
    const VkDescriptorSet set = mRenderer->SharedSets().Current(mSets);

    const VkCommandBuffer commandBuffer = mRenderer->GetCurrentCommandBuffer();
    const std::pair<VkPipelineLayout, VkPipeline>& pipeline =
        mMaterialResources->Pipeline(bReadsLighting ? mRenderer->PointLightCount() : 0);
    const VkPipelineLayout layout = pipeline.first;
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline.second);
    const VkDeviceSize offset = 0;
    // Binding 0 holds vertices; binding 1 holds instances and is bound only for instanced draws.
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer, &offset);
    if (instanceBuffer != VK_NULL_HANDLE) {
        vkCmdBindVertexBuffers(commandBuffer, 1, 1, &instanceBuffer, &offset);
    }
    // 32-bit indices, as written for quads and read from mesh index lists.
    vkCmdBindIndexBuffer(commandBuffer, indexBuffer, 0, VK_INDEX_TYPE_UINT32);
    // The offsets follow the dynamic bindings' order: transformation, parameters, lighting.
    // offsetCount therefore equals the number of dynamic uniform bindings in the set.
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set,
                            offsetCount, offsets);
    vkCmdDrawIndexed(commandBuffer, indexCount, instanceCount, 0, 0, 0);
}

void VulkanRenderResources::UpdateParameterBlock(const PackedMaterialData& materialParameters) {
    // The set names exactly the block packed at acquire time: a longer one is cut, a shorter or
    // empty one keeps the bytes it does not cover from the draws before.
    const size_t size =
        std::min(materialParameters.buffer.size(), static_cast<size_t>(mParameterBlockSize));
    std::copy_n(materialParameters.buffer.begin(), size, mParameterBlock.begin());
}

void VulkanRenderResources::SetTextures(const std::vector<std::string>& textureNames) {
    // Stored only. ResolveTextures reads it at the next acquire, or when the cache's change
    // counter moves.
    mTextureOverride = textureNames;
}

// For a non-Sprite2D material it returns null with worldSpace false. For a batchable one the key's
// model is identity and worldSpace is true, so the caller writes world-space vertices and quads
// from different drawables can merge. The key points at this object's sets and parameter block
// rather than copying them.
Vertex2D* VulkanRenderResources::MapDrawQuads(size_t quadCount,
                                              const Transformations2D& transformations,
                                              const PackedMaterialData& materialParameters,
                                              bool& worldSpace) {
    RequireAcquired();
    if (mMaterial->GetMaterialSettings().materialDomain != MaterialDomain::Sprite2D) {
        worldSpace = false;
        return nullptr;
    }
    UpdateParameterBlock(materialParameters);
    FollowTextureChanges();
    RefuseOwnTarget();
    QuadBatchKey key;
    key.mergeable = bBatchable;
    key.model = bBatchable ? glm::mat4(1.0f) : transformations.model;
    key.pipeline = mMaterialResources->GetPipeline();
    key.layout = mMaterialResources->GetPipelineLayout();
    key.sets = mSets;
    key.parameters = &mParameterBlock;
    key.view = transformations.view;
    key.proj = transformations.proj;
    worldSpace = bBatchable;
    return mRenderer->Batch2D().Map(key, quadCount);
}

Vertex2D* VulkanRenderResources::MapQuads(size_t quadCount) {
    RequireAcquired();
    if (mMeshData != nullptr) {
        throw std::runtime_error("quads can only be streamed by resources initialised without "
                                 "a mesh");
    }
    // Zero quads reserve nothing; SubmitQuads with zero returns at once as well.
    if (quadCount == 0) {
        return nullptr;
    }
    bool grewIndices = false;
    auto* indices = static_cast<uint32_t*>(
        mQuadIndices.Reserve(static_cast<VkDeviceSize>(quadCount) * kQuadIndexBytes, grewIndices));
    if (grewIndices) {
        // Written once per growth of the slot, never per frame.
        VulkanBatch2D::WriteQuadIndices(indices, mQuadIndices.CurrentCapacity() / kQuadIndexBytes);
    }
    bool grewVertices = false;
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
    // Checked against the buffers' current capacity, not the count mapped. For example, mapping 10
    // quads into room for 16 still lets a submit of 16 pass.
    if (quadCount * kQuadVertexBytes > mQuadVertices.CurrentCapacity() ||
        quadCount * kQuadIndexBytes > mQuadIndices.CurrentCapacity()) {
        throw std::runtime_error("more quads submitted than were mapped this frame");
    }
    Draw(&transformations, materialParameters, mQuadVertices.CurrentBuffer(),
         mQuadIndices.CurrentBuffer(), static_cast<uint32_t>(quadCount * 6));
}

MeshInstance* VulkanRenderResources::MapInstances(size_t instanceCount) {
    RequireAcquired();
    if (!bInstanced) {
        throw std::runtime_error("material \"" + MaterialName(mMaterial) +
                                 "\" does not draw instances: use its instanced variant");
    }
    if (instanceCount == 0) {
        return nullptr;
    }
    bool grew = false;
    return static_cast<MeshInstance*>(
        mInstances.Reserve(static_cast<VkDeviceSize>(instanceCount) * sizeof(MeshInstance), grew));
}

void VulkanRenderResources::SubmitInstances(Transformations3D& transformations,
                                            const PackedMaterialData& materialParameters,
                                            size_t instanceCount) {
    RequireAcquired();
    if (instanceCount == 0) {
        return;
    }
    // Like the quad path, the check is against capacity, and a meshless resource cannot draw
    // instances.
    if (!bInstanced || mMeshData == nullptr ||
        instanceCount * sizeof(MeshInstance) > mInstances.CurrentCapacity()) {
        throw std::runtime_error("more instances submitted than were mapped this frame");
    }
    FollowMeshChanges();
    // Same Vulkan Y flip as SubmitResources, applied to the caller's matrix.
    transformations.proj[1][1] *= -1.0f;
    Draw(&transformations, materialParameters, mVertexBuffer, mIndexBuffer, mIndexCount,
         mInstances.CurrentBuffer(), static_cast<uint32_t>(instanceCount));
}

void VulkanRenderResources::RequireAcquired() const {
    // mSets is non-null only after a successful acquire, since Shutdown clears it on every
    // failure.
    if (mSets == nullptr) {
        throw std::runtime_error("drawable resources were drawn without being acquired: "
                                 "call Initialize before drawing");
    }
}

} // namespace lorvane
