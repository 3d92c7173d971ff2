/*
 * Builds the engine's material pipelines on a real Vulkan device and checks what they hold and
 * what they draw. Each test gets a temporary project root whose Content/Shaders is filled from the
 * build's staged shaders and made the working directory. Its MaterialCache is released by TearDown
 * after the device goes idle. The failure tests empty, corrupt or remove shader files, sometimes
 * after packing them into an archive, then compare the exception text and which materials kept a
 * pipeline. FullWindowDraw records a draw with any built-in material outside the scene code, so
 * its output can be read back from the window after a swap-chain rebuild.
 */
#include "gpu_fixture.h"
#include "material.h"
#include "material_cache.h"
#include "pack_tool.h"
#include "test_support.h"
#include "utility.h"
#include "vertex_declarations.h"
#include "vulkan_material_resources.h"
#include "vulkan_renderer.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lorvane {
namespace {

namespace fs = boost::filesystem;
using test::CopyFolder;
using test::WindowPixels;

// The order the failure tests expect the cache to create them in: a failure in one leaves the
// earlier ones built and the later ones absent.
const char* const kBuiltInNames[] = {"BasicTexture3D", "FlatColorFiltering", "Quad2D"};

// Copies one material's shader pair under another material name.
void CopyShaderPair(const fs::path& shaders, const std::string& from, const std::string& to) {
    // The target folder is made first. Boost's copy_file with default options throws on an
    // existing target, so each new name can be copied only once per test.
    fs::create_directories(shaders / to);
    for (const char* stage : {"_vert.spv", "_frag.spv"}) {
        fs::copy_file(shaders / from / (from + stage), shaders / to / (to + stage));
    }
}

// The cast assumes the Vulkan backend. A material with no render resources gives null, which the
// tests check after a failed build or a release.
VulkanMaterialResources* Backend(Material* material) {
    return static_cast<VulkanMaterialResources*>(material->GetMaterialRenderResources());
}

// The ASSERTs return from this helper only, so the caller keeps running after a fatal failure
// here. A built material has all three handles set.
void ExpectBuilt(Material* material) {
    ASSERT_NE(material, nullptr);
    VulkanMaterialResources* backend = Backend(material);
    ASSERT_NE(backend, nullptr);
    EXPECT_NE(backend->GetDescriptorSetLayout(), VK_NULL_HANDLE);
    EXPECT_NE(backend->GetPipelineLayout(), VK_NULL_HANDLE);
    EXPECT_NE(backend->GetPipeline(), VK_NULL_HANDLE);
}

// Every material these tests make is unlit; only the name, domain and blend mode vary.
MaterialSettings Settings(const std::string& name, MaterialDomain domain, BlendMode blendMode) {
    MaterialSettings settings;
    settings.materialName = name;
    settings.materialDomain = domain;
    settings.blendMode = blendMode;
    settings.shadingModel = ShadingModel::Unlit;
    return settings;
}

// What one full-window draw with a built-in material needs besides its pipeline: vertex buffers
// holding both windings of a triangle that covers clip space (so back-face culling keeps one),
// an identity transformation block and a 1x1 red texture, bound in one descriptor set. Every
// built-in material has the same set layout (transformations at 0, one texture at 1), so the
// set fits all of their pipelines.
class FullWindowDraw {
public:
    // An ASSERT failure returns early and leaves the remaining handles null, which Destroy
    // tolerates. The caller checks HasFatalFailure before going on.
    void Create(VulkanRenderer& renderer, Material* layoutSource) {
        mDevice = renderer.GetLogicalDevice();
        const glm::vec4 white(1.0f);
        // The corners reach twice the clip square in x and y, so the triangle covers all of [-1,1]
        // squared. For example, its long edge from (3,-1) to (-1,3) runs through (1,1).
        const glm::vec2 corners[3] = {{-1.0f, -1.0f}, {3.0f, -1.0f}, {-1.0f, 3.0f}};
        // The second triangle repeats the first with vertices 1 and 2 exchanged, which reverses
        // its winding. Whichever face a pipeline culls, one of the two still draws.
        const int order[6] = {0, 1, 2, 0, 2, 1};
        std::vector<Vertex2D> sprite;
        std::vector<VertexPositionColorTextureNormalTangent> surface;
        for (int i : order) {
            // Texture coordinate 0.5 lands on the only texel of the 1x1 texture.
            sprite.emplace_back(corners[i], white, glm::vec2(0.5f));
            // The surface copy sits at depth 0.5, facing +Z with its tangent along +X.
            surface.emplace_back(glm::vec3(corners[i], 0.5f), white, glm::vec2(0.5f),
                                 glm::vec3(0.0f, 0.0f, 1.0f), glm::vec3(1.0f, 0.0f, 0.0f));
        }
        HostBuffer(renderer, sprite.data(), sizeof(Vertex2D) * sprite.size(),
                   VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, mSpriteVertices, mSpriteMemory);
        HostBuffer(renderer, surface.data(), sizeof(surface[0]) * surface.size(),
                   VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, mSurfaceVertices, mSurfaceMemory);
        // Default construction is relied on to hold identity matrices, so the clip-space corners
        // reach the rasteriser unchanged.
        const Transformations3D identity;
        HostBuffer(renderer, &identity, sizeof(identity), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                   mUniforms, mUniformMemory);
        CreateRedTexture(renderer);

        // The set layout is taken from the given material. Since the built-ins share one layout,
        // this one set binds with any of their pipelines in Record.
        mSetLayout = renderer.CreateDescriptorSetLayout(layoutSource);
        // One descriptor of each type and one set: the pool has room for exactly mSet and nothing
        // more.
        const VkDescriptorPoolSize sizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1},
                                               {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}};
        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.maxSets = 1;
        poolInfo.poolSizeCount = 2;
        poolInfo.pPoolSizes = sizes;
        ASSERT_EQ(vkCreateDescriptorPool(mDevice, &poolInfo, nullptr, &mPool), VK_SUCCESS);
        VkDescriptorSetAllocateInfo allocInfo{};
        allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocInfo.descriptorPool = mPool;
        allocInfo.descriptorSetCount = 1;
        allocInfo.pSetLayouts = &mSetLayout;
        ASSERT_EQ(vkAllocateDescriptorSets(mDevice, &allocInfo, &mSet), VK_SUCCESS);

        // The range is one block. Its position in the buffer comes at bind time as a dynamic
        // offset, which Record passes as zero.
        const VkDescriptorBufferInfo bufferInfo{mUniforms, 0, sizeof(Transformations3D)};
        // The declared layout must match the image's actual layout when sampled, which the second
        // transition in CreateRedTexture provides.
        const VkDescriptorImageInfo imageInfo{mSampler, mView,
                                              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        // Value-initialised, so fields left unset here, such as dstArrayElement, are zero.
        VkWriteDescriptorSet writes[2]{};
        for (VkWriteDescriptorSet& write : writes) {
            write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            write.dstSet = mSet;
            write.descriptorCount = 1;
        }
        writes[0].dstBinding = 0;
        writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
        writes[0].pBufferInfo = &bufferInfo;
        writes[1].dstBinding = 1;
        writes[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[1].pImageInfo = &imageInfo;
        // Only the two writes, with no descriptor copies.
        vkUpdateDescriptorSets(mDevice, 2, writes, 0, nullptr);
    }

    // The transformation block is read at a dynamic offset.
    static constexpr uint32_t kNoOffset = 0;

    // The material must already be built, because its pipeline and pipeline layout are read from
    // its backend. All six vertices are drawn, and culling drops one of the two windings.
    void Record(VkCommandBuffer commandBuffer, Material* material) const {
        VulkanMaterialResources* backend = Backend(material);
        // Sprite2D pipelines read Vertex2D, and any other domain reads the
        // position-colour-texture-normal-tangent layout. The buffer must match the pipeline's
        // vertex input.
        const bool sprite =
            material->GetMaterialSettings().materialDomain == MaterialDomain::Sprite2D;
        const VkDeviceSize offset = 0;
        vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, backend->GetPipeline());
        vkCmdBindVertexBuffers(commandBuffer, 0, 1, sprite ? &mSpriteVertices : &mSurfaceVertices,
                               &offset);
        // Set 0, with one dynamic offset for the set's single dynamic uniform buffer.
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                backend->GetPipelineLayout(), 0, 1, &mSet, 1, &kNoOffset);
        vkCmdDraw(commandBuffer, 6, 1, 0, 0);
    }

    // Returns at once if Create never stored a device, and clears mDevice at the end, so a second
    // call does nothing. Vulkan ignores VK_NULL_HANDLE in destroy and free calls, so handles left
    // null by an early return in Create need no check.
    void Destroy() {
        if (mDevice == VK_NULL_HANDLE) {
            return;
        }
        // Destroying the pool also frees mSet. The caller must wait for the device to go idle
        // first, since recorded draws use these objects.
        vkDestroyDescriptorPool(mDevice, mPool, nullptr);
        vkDestroyDescriptorSetLayout(mDevice, mSetLayout, nullptr);
        vkDestroySampler(mDevice, mSampler, nullptr);
        vkDestroyImageView(mDevice, mView, nullptr);
        vkDestroyImage(mDevice, mImage, nullptr);
        vkFreeMemory(mDevice, mImageMemory, nullptr);
        for (auto [buffer, memory] :
             {std::pair{mSpriteVertices, mSpriteMemory},
              std::pair{mSurfaceVertices, mSurfaceMemory}, std::pair{mUniforms, mUniformMemory}}) {
            vkDestroyBuffer(mDevice, buffer, nullptr);
            vkFreeMemory(mDevice, memory, nullptr);
        }
        mDevice = VK_NULL_HANDLE;
    }

private:
    // Host-visible, coherent memory needs no flush after the memcpy. The mapping is dropped at
    // once because each buffer is written only here.
    void HostBuffer(VulkanRenderer& renderer, const void* data, VkDeviceSize size,
                    VkBufferUsageFlags usage, VkBuffer& buffer, VkDeviceMemory& memory) {
        renderer.CreateBuffer(
            size, usage, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
            buffer, memory);
        void* mapped = nullptr;
        vkMapMemory(mDevice, memory, 0, size, 0, &mapped);
        std::memcpy(mapped, data, static_cast<size_t>(size));
        vkUnmapMemory(mDevice, memory);
    }

    // Makes a 1x1 device-local RGBA8 image of opaque red, uploaded through a temporary staging
    // buffer and left ready for sampling, along with its view and a sampler.
    void CreateRedTexture(VulkanRenderer& renderer) {
        const VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
        VkImageCreateInfo imageInfo{};
        imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        imageInfo.imageType = VK_IMAGE_TYPE_2D;
        imageInfo.format = format;
        imageInfo.extent = {1, 1, 1};
        imageInfo.mipLevels = 1;
        imageInfo.arrayLayers = 1;
        imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
        imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
        // TRANSFER_DST for the upload, SAMPLED for the shaders.
        imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
        imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        ASSERT_EQ(vkCreateImage(mDevice, &imageInfo, nullptr, &mImage), VK_SUCCESS);
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(mDevice, mImage, &requirements);
        VkMemoryAllocateInfo allocInfo{};
        allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocInfo.allocationSize = requirements.size;
        // Device-local memory is not host-visible in general, so the texel is uploaded through a
        // staging buffer rather than mapped.
        allocInfo.memoryTypeIndex = renderer.FindMemoryType(requirements.memoryTypeBits,
                                                            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        ASSERT_EQ(vkAllocateMemory(mDevice, &allocInfo, nullptr, &mImageMemory), VK_SUCCESS);
        vkBindImageMemory(mDevice, mImage, mImageMemory, 0);

        const uint8_t red[4] = {255, 0, 0, 255};
        VkBuffer staging = VK_NULL_HANDLE;
        VkDeviceMemory stagingMemory = VK_NULL_HANDLE;
        HostBuffer(renderer, red, sizeof(red), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, staging,
                   stagingMemory);
        // Order matters: from undefined to transfer destination before the copy, then to
        // shader-read-only, the layout the descriptor write names. Each transition covers one mip
        // level.
        renderer.TransitionImageLayout(mImage, format, VK_IMAGE_LAYOUT_UNDEFINED,
                                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1);
        renderer.CopyBufferToImage(staging, mImage, 1, 1);
        renderer.TransitionImageLayout(mImage, format, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                       VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1);
        // Freeing the staging buffer straight away relies on the copy and transitions above having
        // finished when the helpers return.
        vkDestroyBuffer(mDevice, staging, nullptr);
        vkFreeMemory(mDevice, stagingMemory, nullptr);

        VkImageViewCreateInfo viewInfo{};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = mImage;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = format;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        ASSERT_EQ(vkCreateImageView(mDevice, &viewInfo, nullptr, &mView), VK_SUCCESS);

        VkSamplerCreateInfo samplerInfo{};
        samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
        // Nearest filtering, clamping and a single level: every sample returns the one red texel
        // unblended.
        samplerInfo.magFilter = VK_FILTER_NEAREST;
        samplerInfo.minFilter = VK_FILTER_NEAREST;
        samplerInfo.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        samplerInfo.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        samplerInfo.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        samplerInfo.maxLod = 0.0f;
        ASSERT_EQ(vkCreateSampler(mDevice, &samplerInfo, nullptr, &mSampler), VK_SUCCESS);
    }

    VkDevice mDevice = VK_NULL_HANDLE;
    VkBuffer mSpriteVertices = VK_NULL_HANDLE;
    VkDeviceMemory mSpriteMemory = VK_NULL_HANDLE;
    VkBuffer mSurfaceVertices = VK_NULL_HANDLE;
    VkDeviceMemory mSurfaceMemory = VK_NULL_HANDLE;
    VkBuffer mUniforms = VK_NULL_HANDLE;
    VkDeviceMemory mUniformMemory = VK_NULL_HANDLE;
    VkImage mImage = VK_NULL_HANDLE;
    VkDeviceMemory mImageMemory = VK_NULL_HANDLE;
    VkImageView mView = VK_NULL_HANDLE;
    VkSampler mSampler = VK_NULL_HANDLE;
    VkDescriptorSetLayout mSetLayout = VK_NULL_HANDLE;
    VkDescriptorPool mPool = VK_NULL_HANDLE;
    VkDescriptorSet mSet = VK_NULL_HANDLE;
};

// Red is strong in what every built-in material draws from the red texture (the filtering
// material keeps the red's luminance, about half after sRGB encoding); the clear colour is
// black.
bool Lit(const WindowPixels& pixels, uint32_t x, uint32_t y) {
    // The bounds check counts a point outside a readback of another size as dark, rather than
    // reading past the buffer. The threshold 64 lies below the filtering material's roughly
    // half-strength red and well above the black clear colour.
    return !pixels.rgba.empty() && x < pixels.width && y < pixels.height &&
           pixels.At(x, y)[0] >= 64;
}

// A project root holding the built-in shaders (and the tests' own) as the build staged them,
// made the working directory for the test. The material cache lives inside the test and is
// released before the renderer shuts down.
class MaterialPipelineTest : public test::GpuTest {
protected:
    // ParameterSurface, which no test copies, has to come from one of the two staged folders
    // copied here.
    void SetUp() override {
        test::GpuTest::SetUp();
        mShaders = mRoot.Path() / "Content" / "Shaders";
        CopyFolder(fs::path(LORVANE_BINARY_DIR) / "Content" / "Shaders", mShaders);
        CopyFolder(fs::path(LORVANE_BINARY_DIR) / "Tests" / "Content" / "Shaders", mShaders);
        // The working directory becomes the root, so the content the cache looks up is this
        // private copy.
        mCwd = std::make_unique<test::ScopedCurrentPath>(mRoot.Path());
        mCache = std::make_unique<MaterialCache>(&Renderer());
    }

    // Waiting for idle before ReleaseAll keeps in-flight frames from using destroyed pipelines.
    // The cache and the working-directory guard both go before the base TearDown.
    void TearDown() override {
        if (mCache) {
            Renderer().WaitIdle();
            mCache->ReleaseAll();
            mCache.reset();
        }
        mCwd.reset();
        test::GpuTest::TearDown();
    }

    // Packs the staged content folder with lorvane-pack, as a user would.
    void PackContent() {
        // The packer reads the Content folder and writes into the scratch directory. A non-zero
        // exit fails with its error output. Callers wrap this in ASSERT_NO_FATAL_FAILURE, because
        // the assertion only leaves this helper.
        const test::ToolRun run =
            test::RunPackTool({(mRoot.Path() / "Content").string()}, mScratch.Path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    // Resizes the window and draws until the swap chain has been rebuilt at the new size.
    void ResizeAndRebuild(int width, int height) {
        glfwSetWindowSize(NativeWindow(), width, height);
        // The resize flag is set only once GLFW delivers the size event, so events are pumped
        // until it shows.
        ASSERT_TRUE(
            test::PumpEventsUntil(Window(), [&] { return Window().IsFramebufferResized(); }));
        // The swap chain is rebuilt while drawing. Up to ten frames are allowed before the extent
        // must match; a rebuild on the first frame stops the loop after one.
        for (int i = 0; i < 10 && (Renderer().GetSwapChainExtent().width != uint32_t(width) ||
                                   Renderer().GetSwapChainExtent().height != uint32_t(height));
             ++i) {
            DrawOneFrame();
        }
        ASSERT_EQ(Renderer().GetSwapChainExtent().width, uint32_t(width));
        ASSERT_EQ(Renderer().GetSwapChainExtent().height, uint32_t(height));
    }

    test::TempDir mRoot;
    test::TempDir mScratch;
    fs::path mShaders;
    std::unique_ptr<test::ScopedCurrentPath> mCwd;
    std::unique_ptr<MaterialCache> mCache;
};

TEST_F(MaterialPipelineTest, BuiltInMaterialsBuildFromTheShaderFolder) {
    mCache->CreateBuildInMaterials();
    for (const char* name : kBuiltInNames) {
        SCOPED_TRACE(name);
        ExpectBuilt(mCache->GetMaterial(name));
    }
    // Building all three must also leave a frame that can be drawn.
    EXPECT_TRUE(DrawOneFrame());
}

TEST_F(MaterialPipelineTest, LayoutsFollowTheMaterialsParametersAndTextures) {
    // Each material's shaders declare exactly the bindings its layout must have, so a layout
    // with another numbering or type is reported by validation when the pipeline is built.
    CopyShaderPair(mShaders, "Quad2D", "Sprite One");
    // Both sprite materials run Quad2D's shaders and differ only in blend mode. Glass Surface runs
    // BasicTexture3D's shaders.
    CopyShaderPair(mShaders, "Quad2D", "Sprite Glass");
    CopyShaderPair(mShaders, "BasicTexture3D", "Glass Surface");

    struct Case {
        const char* name;
        MaterialDomain domain;
        BlendMode blendMode;
        bool parameters;
        std::vector<const char*> textures;
    };
    const Case cases[] = {
        {"Sprite One", MaterialDomain::Sprite2D, BlendMode::Opaque, false, {"sprite"}},
        {"Sprite Glass", MaterialDomain::Sprite2D, BlendMode::Translucent, false, {"sprite"}},
        {"ParameterSurface",
         MaterialDomain::Surface3D,
         BlendMode::Opaque,
         true,
         {"base", "detail"}},
        {"Glass Surface", MaterialDomain::Surface3D, BlendMode::Translucent, false, {"glass"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // AddMaterial stores the material unbuilt. Its parameters and textures are added before
        // InitializeRenderResources, which builds the layout from them.
        mCache->AddMaterial(Settings(c.name, c.domain, c.blendMode));
        Material* material = mCache->GetMaterial(c.name);
        ASSERT_NE(material, nullptr);
        if (c.parameters) {
            // Only ParameterSurface sets a parameter, which gives it a parameter block on top of
            // its two textures.
            material->SetVec4("tint", {1.0f, 1.0f, 1.0f, 1.0f});
        }
        for (const char* texture : c.textures) {
            material->AddTexture(texture);
        }
        material->InitializeRenderResources();
        ExpectBuilt(material);
    }
}

TEST_F(MaterialPipelineTest, BuiltInMaterialsBuildFromAnArchiveMadeByThePacker) {
    ASSERT_NO_FATAL_FAILURE(PackContent());
    // Without the loose files, every shader must come out of the archive.
    fs::remove_all(mShaders);
    // With the loose folder gone, the archive written by PackContent is the only source of
    // shaders.
    ASSERT_TRUE(Utility::IsPackageProvided());

    mCache->CreateBuildInMaterials();
    for (const char* name : kBuiltInNames) {
        SCOPED_TRACE(name);
        ExpectBuilt(mCache->GetMaterial(name));
    }
}

TEST_F(MaterialPipelineTest, MissingShaderFileStopsTheBuiltInMaterials) {
    // Quad2D is the last of the three, so the two built before it must stay complete.
    fs::remove(mShaders / "Quad2D" / "Quad2D_vert.spv");
    try {
        mCache->CreateBuildInMaterials();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message for a missing loose file names neither the material nor the file.
        EXPECT_STREQ(e.what(), "failed to open shader binary file!");
    }
    // The materials built before the failure stay; the failed one holds no pipeline.
    ExpectBuilt(mCache->GetMaterial("BasicTexture3D"));
    ExpectBuilt(mCache->GetMaterial("FlatColorFiltering"));
    Material* quad = mCache->GetMaterial("Quad2D");
    ASSERT_NE(quad, nullptr);
    // Quad2D stays in the cache and keeps a backend, but that backend has no pipeline.
    ASSERT_NE(Backend(quad), nullptr);
    EXPECT_EQ(Backend(quad)->GetPipeline(), VK_NULL_HANDLE);
}

TEST_F(MaterialPipelineTest, EmptyShaderFileIsRefusedBeforeAnyPipelineIsBuilt) {
    const fs::path empty = mShaders / "Quad2D" / "Quad2D_frag.spv";
    fs::remove(empty);
    // Keeping an empty file at the path lets fs::canonical resolve it for the expected message.
    // The missing-or-empty check fires before any shader module is made.
    std::ofstream(empty.string()).close();
    try {
        mCache->CreateBuildInMaterials();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        const std::string expected = "material \"Quad2D\": shader binary \"" +
                                     fs::canonical(empty).string() + "\" is missing or empty";
        EXPECT_EQ(e.what(), expected);
    }
    EXPECT_EQ(Backend(mCache->GetMaterial("Quad2D"))->GetPipeline(), VK_NULL_HANDLE);
}

TEST_F(MaterialPipelineTest, ShaderFileThatIsNotSpirvNamesTheMaterialAndTheFile) {
    const fs::path text = mShaders / "Quad2D" / "Quad2D_frag.spv";
    // The fragment shader's contents become text. Standard error is captured before the build so
    // the detailed message written there can be searched.
    std::ofstream(text.string(), std::ios::trunc) << "a text file in place of a shader, 48 bytes";
    test::CapturedOutput errors(2);
    try {
        mCache->CreateBuildInMaterials();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The exception carries only the generic message; the material and file are named on
        // standard error.
        EXPECT_STREQ(e.what(), "failed to create shader module!");
    }
    const std::string expected = "material \"Quad2D\": shader binary \"" +
                                 fs::canonical(text).string() + "\" is not SPIR-V";
    EXPECT_NE(errors.Text().find(expected), std::string::npos);
    EXPECT_EQ(Backend(mCache->GetMaterial("Quad2D"))->GetPipeline(), VK_NULL_HANDLE);
}

TEST_F(MaterialPipelineTest, MissingArchiveEntryNamesTheMaterialAndTheEntry) {
    // The packer reports the material folder missing a shader and packs the rest.
    fs::remove(mShaders / "FlatColorFiltering" / "FlatColorFiltering_frag.spv");
    // FlatColorFiltering is created second. With its fragment shader missing from the archive, the
    // first material builds, the second keeps no pipeline, and Quad2D is never added.
    ASSERT_NO_FATAL_FAILURE(PackContent());
    fs::remove_all(mShaders);

    try {
        mCache->CreateBuildInMaterials();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // An archive entry is named by its path relative to Content, not by a disk path.
        EXPECT_STREQ(e.what(), "material \"FlatColorFiltering\": shader binary "
                               "\"Shaders/FlatColorFiltering/FlatColorFiltering_frag.spv\" is "
                               "missing or empty");
    }
    ExpectBuilt(mCache->GetMaterial("BasicTexture3D"));
    EXPECT_EQ(Backend(mCache->GetMaterial("FlatColorFiltering"))->GetPipeline(), VK_NULL_HANDLE);
    EXPECT_EQ(mCache->GetMaterial("Quad2D"), nullptr);
}

TEST_F(MaterialPipelineTest, PipelinesKeptThroughASwapChainRebuildDrawAtTheNewExtent) {
    mCache->CreateBuildInMaterials();
    FullWindowDraw draw;
    // Quad2D supplies the set layout that all three materials share.
    draw.Create(Renderer(), mCache->GetMaterial("Quad2D"));
    // An assertion inside Create ended it early, so the partial resources are destroyed before
    // returning.
    if (HasFatalFailure()) {
        draw.Destroy();
        return;
    }

    // The far corner lies outside the first extent: a pipeline still carrying the old viewport
    // would leave it black.
    const uint32_t width = 480;
    const uint32_t height = 360;
    // The pipeline handles from before the resize, in kBuiltInNames order, for comparison
    // afterwards.
    std::vector<VkPipeline> before;
    for (const char* name : kBuiltInNames) {
        before.push_back(Backend(mCache->GetMaterial(name))->GetPipeline());
    }
    ResizeAndRebuild(static_cast<int>(width), static_cast<int>(height));
    for (size_t i = 0; i < std::size(kBuiltInNames); ++i) {
        const char* name = kBuiltInNames[i];
        SCOPED_TRACE(name);
        Material* material = mCache->GetMaterial(name);
        ExpectBuilt(material);
        // Viewport and scissor are dynamic: the same pipeline serves every size.
        EXPECT_EQ(Backend(material)->GetPipeline(), before[i]);
        // A cleared frame first, so that the lit corner can only come from this material.
        DrawOneFrame();
        // ReadWindowPixelsUntil retries until its predicate holds. This first read confirms the
        // previous material's red has left the far corner.
        Renderer().WaitIdle();
        test::ReadWindowPixelsUntil(NativeWindow(), [&](const WindowPixels& pixels) {
            return !Lit(pixels, width - 4, height - 4);
        });
        // The callback adds this material's full-window draw to the frame's commands.
        EXPECT_TRUE(DrawOneFrame(
            [&](VkCommandBuffer commandBuffer) { draw.Record(commandBuffer, material); }));
        Renderer().WaitIdle();
        const WindowPixels pixels = test::ReadWindowPixelsUntil(
            NativeWindow(), [&](const WindowPixels& p) { return Lit(p, width - 4, height - 4); });
        EXPECT_EQ(pixels.width, width);
        // With a 480 x 360 extent, the far corner (476, 356), the middle (240, 180) and the near
        // corner (3, 3) must all be red. A pipeline fixed to the smaller first viewport would miss
        // at least the far corner.
        EXPECT_TRUE(Lit(pixels, width - 4, height - 4));
        EXPECT_TRUE(Lit(pixels, width / 2, height / 2));
        EXPECT_TRUE(Lit(pixels, 3, 3));
    }
    // The recorded draws used FullWindowDraw's buffers and set, so the device must be idle before
    // they are destroyed.
    Renderer().WaitIdle();
    draw.Destroy();
}

TEST_F(MaterialPipelineTest, CodeThatCannotBeSpirvIsRefusedWithoutLeaks) {
    // Validation reports any module left behind when the device is destroyed at tear-down, and
    // any code that reached Vulkan without being SPIR-V.
    Material material(&Renderer(), Settings("Quad2D", MaterialDomain::Sprite2D, BlendMode::Opaque));
    // The material lives outside the cache and is never built. Its settings and this one texture
    // shape the layout made below.
    material.AddTexture("sprite");
    const std::vector<char> vertex =
        Utility::ReadShaderBinaryFile((mShaders / "Quad2D" / "Quad2D_vert.spv").string());
    const std::vector<char> fragment =
        Utility::ReadShaderBinaryFile((mShaders / "Quad2D" / "Quad2D_frag.spv").string());
    struct Case {
        const char* name;
        std::vector<char> vertex;
        std::vector<char> fragment;
    };
    // Whole words, but text: without the SPIR-V magic number drivers need not survive it.
    const std::string text = "a text file in place of a shader, 48 bytes long";
    // Reversing the first four bytes puts the magic number in the opposite byte order, and the
    // case expects that to be refused.
    std::vector<char> swapped = fragment;
    std::swap(swapped[0], swapped[3]);
    std::swap(swapped[1], swapped[2]);
    // Sizes traced: 0 bytes; the vertex size minus one, which is not a multiple of four; 6 bytes,
    // one and a half words; and 16 bytes, four words, one short of the five-word SPIR-V header.
    const Case cases[] = {
        {"empty vertex code", {}, fragment},
        {"vertex code not whole words", std::vector<char>(vertex.begin(), vertex.end() - 1),
         fragment},
        {"fragment code not whole words after a good vertex module", vertex,
         std::vector<char>(fragment.begin(), fragment.begin() + 6)},
        {"fragment code of whole words that is not SPIR-V", vertex,
         std::vector<char>(text.begin(), text.end())},
        {"fragment code with its magic number byte-swapped", vertex, swapped},
        {"vertex code shorter than the SPIR-V header",
         std::vector<char>(vertex.begin(), vertex.begin() + 16), fragment},
    };
    // One layout serves every case. It is destroyed by hand because no material backend owns it.
    VkDescriptorSetLayout layout = Renderer().CreateDescriptorSetLayout(&material);
    // Each case must throw the same message. Any module left over from a failed attempt is
    // reported at tear-down, such as the vertex module already made in the third case.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Only the exception is checked; a pipeline returned by mistake is not destroyed here.
            Renderer().CreateGraphicsPipeline(&material, layout, c.vertex, c.fragment);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "failed to create shader module!");
        }
    }
    vkDestroyDescriptorSetLayout(Renderer().GetLogicalDevice(), layout, nullptr);
}

TEST_F(MaterialPipelineTest, RemoveReleaseAndRebuildThroughTheCache) {
    mCache->CreateBuildInMaterials();
    // A host material that was never initialised.
    CopyShaderPair(mShaders, "Quad2D", "Late Sprite");
    // Late Sprite is added after the built-ins and never initialised, so ReleaseAll also meets a
    // material with no render resources.
    mCache->AddMaterial(Settings("Late Sprite", MaterialDomain::Sprite2D, BlendMode::Opaque));
    mCache->GetMaterial("Late Sprite")->AddTexture("sprite");

    // The second removal of a name already gone must not throw, since nothing catches here.
    mCache->RemoveMaterial("FlatColorFiltering");
    EXPECT_EQ(mCache->GetMaterial("FlatColorFiltering"), nullptr);
    mCache->RemoveMaterial("FlatColorFiltering");

    // ReleaseAll keeps every remaining material in the cache but drops its render resources.
    mCache->ReleaseAll();
    for (const char* name : {"BasicTexture3D", "Quad2D", "Late Sprite"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(mCache->GetMaterial(name), nullptr);
        EXPECT_EQ(mCache->GetMaterial(name)->GetMaterialRenderResources(), nullptr);
    }

    // A window rebuild brings no pipeline back: each comes back when its material asks.
    ResizeAndRebuild(400, 300);
    for (const char* name : {"BasicTexture3D", "Quad2D", "Late Sprite"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(mCache->GetMaterial(name)->GetMaterialRenderResources(), nullptr);
        // Initialising again after the rebuild builds each pipeline while the swap chain is 400 x
        // 300.
        mCache->GetMaterial(name)->InitializeRenderResources();
        ExpectBuilt(mCache->GetMaterial(name));
    }
    EXPECT_EQ(mCache->GetMaterial("FlatColorFiltering"), nullptr);
}

} // namespace
} // namespace lorvane
