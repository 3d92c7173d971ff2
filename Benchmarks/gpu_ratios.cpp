// Ratios that need the renderer: texture creation, the per-drawable cost of a frame, and whole
// frames of a one-cube scene beside vkcube.

#include "suite.h"

#include "camera.h"
#include "camera_2d.h"
#include "core_application.h"
#include "frame_loop_app.h"
#include "i_window_system.h"
#include "image_data.h"
#include "image_data_gpu.h"
#include "instanced_mesh.h"
#include "lighting.h"
#include "material.h"
#include "material_cache.h"
#include "mesh_data_gpu.h"
#include "model_cache.h"
#include "quad_2d.h"
#include "scene.h"
#include "scene_manager.h"
#include "static_mesh.h"
#include "texture_cache.h"
#include "utility.h"
#include "vertex_declarations.h"
#include "vulkan_mesh_resources.h"
#include "vulkan_renderer.h"
#include "vulkan_texture_resources.h"

#include "fbx_writer.h"
#include "gltf_writer.h"

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vulkan/vulkan.h>

#include <boost/filesystem.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The benchmark notes the present mode the renderer asks for, so vkcube can use the same.
VkPresentModeKHR gPresentMode = VK_PRESENT_MODE_FIFO_KHR;

// Looks up the next definition of a symbol after this one in the dynamic link order, so a function
// defined here can hand on to the one it shadows.
template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Because the benchmark binary defines vkCreateSwapchainKHR itself, calls by that name reach this
// definition first; it records the requested present mode and then forwards every argument
// unchanged.
extern "C" VKAPI_ATTR VkResult VKAPI_CALL
vkCreateSwapchainKHR(VkDevice device, const VkSwapchainCreateInfoKHR* createInfo,
                     const VkAllocationCallbacks* allocator, VkSwapchainKHR* swapchain) {
    // The static local means the lookup runs once, on the first swap-chain creation, and later
    // calls reuse the pointer.
    static const auto next = Next<PFN_vkCreateSwapchainKHR>(__func__);
    // Each swap-chain creation overwrites the recorded mode, so after a recreation gPresentMode
    // holds the most recent request.
    gPresentMode = createInfo->presentMode;
    return next(device, createInfo, allocator, swapchain);
}

namespace lorvane::bench {

// Name of the physical device the GPU rows ran on, filled in by RunGpuRatios once the first
// renderer is up; it sits outside the anonymous namespace so it has external linkage.
std::string gDeviceName;

// Copies a directory tree recursively: the destination is created even when the source is empty,
// subfolders are descended into, and files already present at the destination are replaced.
void CopyFolder(const boost::filesystem::path& from, const boost::filesystem::path& to) {
    namespace fs = boost::filesystem;
    fs::create_directories(to);
    for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
        if (fs::is_directory(entry.path())) {
            // Each subfolder is copied into a same-named folder under `to`, which the recursive
            // call creates.
            CopyFolder(entry.path(), to / entry.path().filename());
        } else {
            fs::copy_file(entry.path(), to / entry.path().filename(),
                          fs::copy_options::overwrite_existing);
        }
    }
}

namespace {

namespace fs = boost::filesystem;

// Window size shared by the bench app and the vkcube command line, so both sides render the same
// pixel count.
constexpr uint32_t kWidth = 800;
constexpr uint32_t kHeight = 600;

// A project root with the built-in shaders, the textures the built-in materials name and a cube.
// The instanced rows' grid: kFieldSide x kFieldSide small cubes facing the reset camera.
constexpr int kFieldSide = 100;

// Places cube `i` in a kFieldSide x kFieldSide grid on the x = 0 plane: column i % 100 sets y and
// row i / 100 sets z, with step 8 / 100 = 0.08. For example, i = 101 sits at (0, -3.92, -3.92),
// and i = 9999 sits at (0, 3.92, 3.92).
glm::mat4 FieldCubeTransform(int i) {
    const float step = 8.0f / kFieldSide;
    const glm::vec3 place(0.0f, -4.0f + step * static_cast<float>(i % kFieldSide),
                          -4.0f + step * static_cast<float>(i / kFieldSide));
    // Scaling by 0.6 of the step (0.048) leaves a gap between neighbouring cubes, so no two cubes
    // overlap.
    return glm::scale(glm::translate(glm::mat4(1.0f), place), glm::vec3(step * 0.6f));
}

// The same cubes as one mesh, each moved into place: the least the GPU can do for the picture.
void WriteMergedField(const fs::path& models) {
    // Every field cube copies this cube's vertices and faces, so the merged mesh has 10000 times
    // its vertex and face counts.
    const content::FbxMesh cube = content::CubeMesh("Cube", content::CubeFaces{});
    content::FbxMesh field;
    field.name = "Field";
    // Only UV channel 0 is copied from the cube, so the merged mesh gets exactly one channel.
    field.uvChannels.resize(1);
    for (int i = 0; i < kFieldSide * kFieldSide; ++i) {
        const glm::mat4 transform = FieldCubeTransform(i);
        // Index of this cube's first vertex in the merged arrays; the cube's face indices are
        // shifted by it below.
        const auto first = static_cast<unsigned>(field.positions.size());
        for (size_t v = 0; v < cube.positions.size(); ++v) {
            field.positions.push_back(glm::vec3(transform * glm::vec4(cube.positions[v], 1.0f)));
            field.normals.push_back(cube.normals[v]);
            field.uvChannels[0].push_back(cube.uvChannels[0][v]);
        }
        // Each face is taken by value, so adding `first` changes the copy pushed into the field
        // and leaves the source cube's faces as they were.
        for (std::vector<unsigned> face : cube.faces) {
            for (unsigned& index : face) {
                index += first;
            }
            field.faces.push_back(face);
        }
    }
    content::FbxScene scene;
    scene.meshes.push_back(field);
    // The name "field" is what NamedMesh later asks for in the instanced row.
    content::WriteGlb(scene, models / "field.glb");
}

// Builds a throwaway project under `dir`: shaders copied in, three solid 64x64 PNGs under the
// names the built-in materials use, and cube.fbx. It returns Binaries/Release, which RunGpuRatios
// makes the working directory.
fs::path MakeProject(const fs::path& dir, const fs::path& shaders) {
    const fs::path root = dir / "project";
    CopyFolder(shaders, root / "Content" / "Shaders");
    fs::create_directories(root / "Content" / "Textures");
    // The three textures get the same flat colour, so only their file names matter to the
    // materials that load them.
    for (const char* name :
         {"PNG_transparency_demonstration_1", "test_cube_color", "D4FontTextureSegoeScript"}) {
        ImageData image(64, 64);
        image.Fill(Color(200, 120, 40));
        image.WritePngFile(
            (root / "Content" / "Textures" / (std::string(name) + ".png")).string().c_str());
    }
    content::FbxScene cube;
    cube.meshes.push_back(content::CubeMesh("Cube", content::CubeFaces{}));
    content::WriteFbx(cube, root / "Content" / "Models" / "cube.fbx");
    // This uses the same row test as the instanced block in RunGpuRatios, which loads "field", so
    // the merged model exists whenever that row runs.
    if (RowWanted("Instanced cubes")) {
        WriteMergedField(root / "Content" / "Models");
    }
    fs::create_directories(root / "Binaries" / "Release");
    // Returns the path two levels below the project root; RunGpuRatios goes back up two levels
    // from it to reach Content/Shaders.
    return root / "Binaries" / "Release";
}

class BenchScene;
// Set by Load just before a scene load and called from BenchScene::Initialize; the scene sets
// gCurrentScene to itself there, and that is how Load hands back the new scene.
std::function<void(BenchScene&)> gSceneSetUp;
BenchScene* gCurrentScene = nullptr;

// An 800x600 frame-loop app; a `samples` of 0 is passed through to FrameLoopApp unchanged, while
// RunGpuRatios passes 1 to request single-sample rendering.
class BenchApp : public FrameLoopApp {
public:
    explicit BenchApp(uint32_t samples = 0)
        : FrameLoopApp(kWidth, kHeight, "Lorvane benchmark", samples) {}
};

// A 2D quad bound to the "Quad2D" material and mesh, the same pair that ReferenceLoop reads its
// texture, buffers and shaders from.
class Sprite : public Quad2D {
public:
    explicit Sprite(RenderResourceContext context) : Quad2D(context) {
        SetMaterialName("Quad2D");
        SetMeshName("Quad2D");
    }
};

class Cube : public StaticMesh {
public:
    explicit Cube(RenderResourceContext context) : StaticMesh(context) {
        SetMaterialName("BasicTexture3D");
        SetMeshName("cube");
    }
};

// A static mesh with any material and mesh name; it is used for lit and unlit cubes and for the
// merged field.
class NamedMesh : public StaticMesh {
public:
    NamedMesh(RenderResourceContext context, const std::string& material, const std::string& mesh)
        : StaticMesh(context) {
        SetMaterialName(material);
        SetMeshName(mesh);
        // The bench cube's file colour is the FBX writer's; both sides draw the same texture.
        UseModelMaterials(false);
    }
};

// All kFieldSide² instances are filled in at construction with the same transforms that
// WriteMergedField baked into field.glb, so both sides of the instanced row draw identical
// geometry.
class CubeField : public InstancedMesh {
public:
    explicit CubeField(RenderResourceContext context) : InstancedMesh(context) {
        SetMaterialName("BasicTexture3D");
        SetMeshName("cube");
        for (int i = 0; i < kFieldSide * kFieldSide; ++i) {
            MeshInstance instance;
            instance.transform = FieldCubeTransform(i);
            Instances().push_back(instance);
        }
    }
};

// Records the same draws as the 2D drawables, the way a renderer with one persistently mapped
// uniform buffer and dynamic offsets would: one descriptor set, one write per draw.
class ReferenceLoop {
public:
    // Builds a parallel Vulkan path for the Quad2D draws. It creates its own set layout with a
    // dynamic uniform buffer and one sampler, builds a pipeline from the material with that
    // layout, and creates one host-coherent buffer that stays mapped. It then writes a single
    // descriptor set once and reuses it for every draw.
    ReferenceLoop(VulkanRenderer& renderer, RenderResourceContext context, size_t drawCount,
                  const fs::path& shaders)
        : mRenderer(renderer), mDevice(renderer.GetLogicalDevice()) {
        Material* material = context.materialCache->GetMaterial("Quad2D");
        // The set layout below has room for one sampler and the transform block only, so any
        // Quad2D with material parameters or another texture count is refused before any Vulkan
        // object is made.
        if (!material->PackMaterialParameters().buffer.empty() ||
            material->GetTextures().size() != 1) {
            throw std::runtime_error("the reference loop expects Quad2D to sample one texture "
                                     "and have no parameter block");
        }
        auto* texture = static_cast<VulkanTextureResources*>(
            context.textureCache->GetTextureRenderResources(material->GetTextures().front()));
        std::shared_ptr<MeshDataGpu> mesh = context.meshCache->GetMeshResources("Quad2D");
        auto* meshResources = static_cast<VulkanMeshResources*>(mesh->GetMeshRenderResources());
        mVertexBuffer = meshResources->GetVertexBuffer();
        mIndexBuffer = meshResources->GetIndexBuffer();
        mIndexCount = static_cast<uint32_t>(mesh->GetIndices().size());

        // Binding 0 is the per-draw transform block, read by the vertex stage; binding 1 is the
        // texture, read by the fragment stage.
        VkDescriptorSetLayoutBinding bindings[2]{};
        bindings[0].binding = 0;
        bindings[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
        bindings[0].descriptorCount = 1;
        bindings[0].stageFlags = VK_SHADER_STAGE_VERTEX_BIT;
        bindings[1].binding = 1;
        bindings[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        bindings[1].descriptorCount = 1;
        bindings[1].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
        VkDescriptorSetLayoutCreateInfo layoutInfo{
            VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
        layoutInfo.bindingCount = 2;
        layoutInfo.pBindings = bindings;
        Check(vkCreateDescriptorSetLayout(mDevice, &layoutInfo, nullptr, &mSetLayout));

        std::vector<char> vertex =
            Utility::ReadShaderBinaryFile((shaders / "Quad2D" / "Quad2D_vert.spv").string());
        std::vector<char> fragment =
            Utility::ReadShaderBinaryFile((shaders / "Quad2D" / "Quad2D_frag.spv").string());
        // The pipeline takes the material's state but this class's set layout; the destructor
        // frees both the pipeline and its layout.
        std::tie(mPipelineLayout, mPipeline) =
            renderer.CreateGraphicsPipeline(material, mSetLayout, vertex, fragment);

        const VkDeviceSize alignment =
            renderer.GetPhysicalDeviceProperties().limits.minUniformBufferOffsetAlignment;
        // Rounds the block size up to the device's uniform offset alignment, so every dynamic
        // offset is legal: for example, a 200-byte block with 64-byte alignment gets a stride of
        // 256.
        mStride = (sizeof(Transformations2D) + alignment - 1) / alignment * alignment;
        mDrawCount = drawCount;
        // Each frame in flight gets its own run of drawCount slots, so writing this frame's
        // transforms cannot overwrite data that a frame still on the GPU is reading.
        const VkDeviceSize size = mStride * drawCount * MAX_FRAMES_IN_FLIGHT;
        renderer.CreateBuffer(size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                  VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                              mBuffer, mMemory);
        // The whole buffer is mapped once here and stays mapped until the destructor; the coherent
        // memory flag means Record's memcpy needs no flush.
        Check(vkMapMemory(mDevice, mMemory, 0, size, 0, &mMapped));

        // The pool is sized for exactly one set of this layout.
        VkDescriptorPoolSize sizes[2]{{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 1},
                                      {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}};
        VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        poolInfo.maxSets = 1;
        poolInfo.poolSizeCount = 2;
        poolInfo.pPoolSizes = sizes;
        Check(vkCreateDescriptorPool(mDevice, &poolInfo, nullptr, &mPool));
        VkDescriptorSetAllocateInfo allocInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
        allocInfo.descriptorPool = mPool;
        allocInfo.descriptorSetCount = 1;
        allocInfo.pSetLayouts = &mSetLayout;
        Check(vkAllocateDescriptorSets(mDevice, &allocInfo, &mSet));
        // The descriptor covers one block at offset 0; each draw's dynamic offset moves that
        // window to its own slot.
        VkDescriptorBufferInfo bufferInfo{mBuffer, 0, sizeof(Transformations2D)};
        VkDescriptorImageInfo imageInfo{texture->GetVkSampler(), texture->GetVkImageView(),
                                        VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet writes[2]{{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET},
                                       {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET}};
        writes[0].dstSet = mSet;
        writes[0].dstBinding = 0;
        writes[0].descriptorCount = 1;
        writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
        writes[0].pBufferInfo = &bufferInfo;
        writes[1].dstSet = mSet;
        writes[1].dstBinding = 1;
        writes[1].descriptorCount = 1;
        writes[1].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[1].pImageInfo = &imageInfo;
        vkUpdateDescriptorSets(mDevice, 2, writes, 0, nullptr);
    }

    // Waits for the device first, so no submitted frame still uses the pipeline, buffer or set;
    // destroying the pool also frees the set.
    ~ReferenceLoop() {
        vkDeviceWaitIdle(mDevice);
        vkDestroyDescriptorPool(mDevice, mPool, nullptr);
        vkUnmapMemory(mDevice, mMemory);
        vkDestroyBuffer(mDevice, mBuffer, nullptr);
        vkFreeMemory(mDevice, mMemory, nullptr);
        vkDestroyPipeline(mDevice, mPipeline, nullptr);
        vkDestroyPipelineLayout(mDevice, mPipelineLayout, nullptr);
        vkDestroyDescriptorSetLayout(mDevice, mSetLayout, nullptr);
    }

    // The same per-draw work as the drawables: the block written, the pipeline, buffers and set
    // bound, one indexed draw.
    void Record(const std::vector<std::unique_ptr<Sprite>>& sprites, const Camera2D& camera) {
        // Writes into the region of the current frame slot, as laid out in the constructor.
        const VkCommandBuffer commands = mRenderer.GetCurrentCommandBuffer();
        const size_t frame = mRenderer.GetCurrentFrame();
        auto* base = static_cast<unsigned char*>(mMapped) + frame * mDrawCount * mStride;
        // If there are more sprites than the loop was sized for, the extras are not drawn, which
        // keeps every write inside the buffer.
        for (size_t i = 0; i < sprites.size() && i < mDrawCount; ++i) {
            Transformations2D transformations;
            transformations.model = sprites[i]->GetTransform().GetModelMatrix();
            transformations.view = camera.GetWorldView();
            transformations.proj = camera.GetProjectionMatrix();
            std::memcpy(base + i * mStride, &transformations, sizeof(transformations));
            // The pipeline, buffers and set are bound again for every draw, so both sides do the
            // same per-draw work.
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, mPipeline);
            const VkDeviceSize offset = 0;
            vkCmdBindVertexBuffers(commands, 0, 1, &mVertexBuffer, &offset);
            vkCmdBindIndexBuffer(commands, mIndexBuffer, 0, VK_INDEX_TYPE_UINT32);
            // For example, with drawCount 1000 and a 256-byte stride, frame 1 draw 3 reads from
            // offset (1000 + 3) * 256 = 256768.
            const uint32_t dynamicOffset =
                static_cast<uint32_t>((frame * mDrawCount + i) * mStride);
            vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, mPipelineLayout, 0,
                                    1, &mSet, 1, &dynamicOffset);
            vkCmdDrawIndexed(commands, mIndexCount, 1, 0, 0, 0);
        }
    }

private:
    // Turns any result other than VK_SUCCESS into an exception carrying the numeric code; if this
    // happens mid-constructor, objects already made are not destroyed.
    static void Check(VkResult result) {
        if (result != VK_SUCCESS) {
            throw std::runtime_error("reference loop: Vulkan call failed with " +
                                     std::to_string(static_cast<int>(result)));
        }
    }

    VulkanRenderer& mRenderer;
    VkDevice mDevice = VK_NULL_HANDLE;
    VkDescriptorSetLayout mSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout mPipelineLayout = VK_NULL_HANDLE;
    VkPipeline mPipeline = VK_NULL_HANDLE;
    VkBuffer mBuffer = VK_NULL_HANDLE;
    VkDeviceMemory mMemory = VK_NULL_HANDLE;
    void* mMapped = nullptr;
    VkDescriptorPool mPool = VK_NULL_HANDLE;
    VkDescriptorSet mSet = VK_NULL_HANDLE;
    VkBuffer mVertexBuffer = VK_NULL_HANDLE;
    VkBuffer mIndexBuffer = VK_NULL_HANDLE;
    uint32_t mIndexCount = 0;
    VkDeviceSize mStride = 0;
    size_t mDrawCount = 0;
};

// A scene whose contents come from gSceneSetUp. It owns its drawables through the public lists and
// places raw pointers to them in the base scene's draw lists; `reference`, when set, takes over
// drawing of the 2D sprites.
class BenchScene : public Scene {
public:
    explicit BenchScene(SceneManager& manager) : Scene(manager) {}

    // Registers itself before running setup, so Load can return this scene even when setup is
    // empty.
    void Initialize() override {
        gCurrentScene = this;
        if (gSceneSetUp) {
            gSceneSetUp(*this);
        }
    }

    // When the reference loop is set, it records the sprites with the 2D camera in place of the
    // scene's own draw path; the rest of the frame is unchanged.
    void Draw() override {
        if (reference) {
            reference->Record(sprites, *mActiveCamera2D);
        } else {
            Scene::Draw();
        }
    }

    void Shutdown() override {
        // The reference loop is freed first, while the device it was built on still exists.
        reference.reset();
        // Those not shown at the end are not in the scene's lists.
        for (auto& drawable : others3D) {
            drawable->Shutdown();
        }
        Scene::Shutdown();
    }

    // Tiny quads in a grid over the window, each its own drawable.
    void AddSprites(size_t count) {
        // The 2D camera is made before any sprite, and Draw dereferences it when the reference
        // loop is active.
        mActiveCamera2D = std::make_shared<Camera2D>(*mSceneManager.GetApplication());
        mActiveCamera2D->Initialize();
        const RenderResourceContext context = mSceneManager.GetRenderResourceContext();
        for (size_t i = 0; i < count; ++i) {
            sprites.push_back(std::make_unique<Sprite>(context));
            // Lays sprites on a 4-pixel grid of 195 columns by 145 rows. For example, i = 196
            // lands at (-386, -286); past 28275 sprites the positions wrap and overlap, and 10000
            // sprites fill 52 rows.
            sprites.back()->SetPosition(
                glm::vec2(-390.0f + static_cast<float>(i % 195) * 4.0f,
                          -290.0f + static_cast<float>(i / 195 % 145) * 4.0f));
            sprites.back()->SetScale(glm::vec2(2.0f));
            sprites.back()->Initialize();
            mDrawables2D.push_back(sprites.back().get());
        }
    }

    void AddCube() {
        // One 3x-scaled cube with its own camera, the scene that FrameOverhead times.
        mActiveCamera3D = std::make_shared<Camera>(*mSceneManager.GetApplication());
        mActiveCamera3D->Initialize();
        cube = std::make_unique<Cube>(mSceneManager.GetRenderResourceContext());
        cube->SetScale(glm::vec3(3.0f));
        cube->Initialize();
        mDrawables3D.push_back(cube.get());
    }

    void UseCamera3D() {
        mActiveCamera3D = std::make_shared<Camera>(*mSceneManager.GetApplication());
        mActiveCamera3D->Initialize();
    }
    // Initialised at once, drawn only while shown.
    Drawable3D* Add3D(std::unique_ptr<Drawable3D> drawable) {
        drawable->Initialize();
        others3D.push_back(std::move(drawable));
        return others3D.back().get();
    }
    // Replaces the whole 3D draw list rather than appending to it; only drawables owned by
    // others3D are passed in here.
    void Show(std::vector<Drawable3D*> drawables) { mDrawables3D = std::move(drawables); }
    Lighting& Lights() { return mLighting; }

    // These lists own the drawables; the base scene holds only raw pointers to them, so entries
    // must not be removed while they are still listed there.
    std::vector<std::unique_ptr<Sprite>> sprites;
    std::unique_ptr<Cube> cube;
    std::vector<std::unique_ptr<Drawable3D>> others3D;
    std::unique_ptr<ReferenceLoop> reference;
};

// Loads the bench scene with the given contents and makes it current.
BenchScene& Load(BenchApp& app, std::function<void(BenchScene&)> setUp) {
    // The setup is stored in the global before loading, because the scene is built by the
    // registered factory and cannot take it as an argument.
    gSceneSetUp = std::move(setUp);
    app.Scenes().LoadScene("Benchmark");
    app.Frame();
    // This relies on LoadScene or the frame above having run BenchScene::Initialize, which is
    // where gCurrentScene is set.
    return *gCurrentScene;
}

// Wall seconds of a whole vkcube run of `frames` frames.
double VkcubeSeconds(int frames, bool validate) {
    // The present mode passed to vkcube is the value of the enum recorded by the swap-chain hook,
    // and vkcube's output is discarded.
    const std::string command = "vkcube --c " + std::to_string(frames) + " --width " +
                                std::to_string(kWidth) + " --height " + std::to_string(kHeight) +
                                " --present_mode " +
                                std::to_string(static_cast<int>(gPresentMode)) +
                                (validate ? " --validate" : "") + " >/dev/null 2>&1";
    const double start = Now(Clock::Wall);
    const int status = std::system(command.c_str());
    // Any nonzero exit status throws, so a missing vkcube stops the run instead of yielding a
    // time.
    if (status != 0) {
        throw std::runtime_error("vkcube failed: " + command);
    }
    return Now(Clock::Wall) - start;
}

// vkcube's steady frame time: the difference of a long and a short run cancels its start-up.
double VkcubeFrameSeconds(bool validate) {
    // For example, a 30-frame run of 1.0 s and a 230-frame run of 4.0 s give (4.0 - 1.0) / 200 =
    // 15 ms per frame.
    constexpr int kShort = 30;
    constexpr int kLong = 230;
    const double shortRun = VkcubeSeconds(kShort, validate);
    const double longRun = VkcubeSeconds(kLong, validate);
    return (longRun - shortRun) / (kLong - kShort);
}

// Modes not listed here, such as the relaxed FIFO mode, are reported as "other".
const char* PresentModeName(VkPresentModeKHR mode) {
    switch (mode) {
    case VK_PRESENT_MODE_IMMEDIATE_KHR:
        return "immediate";
    case VK_PRESENT_MODE_MAILBOX_KHR:
        return "mailbox";
    case VK_PRESENT_MODE_FIFO_KHR:
        return "FIFO";
    default:
        return "other";
    }
}

// Times the one-cube scene frame by frame, and within each repetition also measures vkcube without
// and then with validation, so the three series are sampled at the same times.
RatioResult FrameOverhead(BenchApp& app, int samples, const std::string& label) {
    Load(app, [](BenchScene& scene) { scene.AddCube(); });
    RatioSetup setup;
    setup.ratio = "Frame overhead";
    // Without a swap chain (shared-memory presentation) vkcube keeps FIFO.
    const std::string present = app.Renderer().PresentsThroughSharedMemory()
                                    ? std::string("shared-memory present (vkcube: FIFO)")
                                    : std::string(PresentModeName(gPresentMode));
    setup.inputs = "one-cube scene, " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                   ", " + present + ", " + std::to_string(samples) + "x MSAA" + label;
    setup.ours = "frames of the one-cube scene through CoreApplication's loop (validation layer "
                 "on, as the renderer always runs)";
    setup.against = "vkcube at the same size and present mode (frame time from a 230- and a "
                    "30-frame run)";
    setup.peer = "vkcube --validate";
    setup.goal = Goal::Reported;
    setup.clock = Clock::Wall;
    setup.unit = "frame";
    setup.repetitions = 5;
    RatioResult result;
    result.setup = setup;
    // Twenty frames run untimed before measurement starts.
    for (int i = 0; i < 20; ++i) {
        app.Frame();
    }
    constexpr int kFrames = 150;
    for (int repetition = 0; repetition < setup.repetitions; ++repetition) {
        const double start = Now(Clock::Wall);
        for (int frame = 0; frame < kFrames; ++frame) {
            app.Frame();
        }
        // Stores the mean frame time over the 150 frames of this repetition.
        result.ours.push_back((Now(Clock::Wall) - start) / kFrames);
        result.against.push_back(VkcubeFrameSeconds(false));
        result.peer.push_back(VkcubeFrameSeconds(true));
    }
    return result;
}

} // namespace

// Runs every GPU ratio that RowWanted selects, inside a project made under `dir`, with the working
// directory switched to its Binaries/Release. One app serves all rows at the device's default
// sample count; a second, single-sample app is made only for the frame-overhead comparison.
void RunGpuRatios(Report& report, const fs::path& dir, const fs::path& shaders) {
    const fs::path workingDirectory = MakeProject(dir, shaders);
    // The shaders copied into the project, read by ReferenceLoop straight from the .spv files.
    const fs::path projectShaders =
        workingDirectory.parent_path().parent_path() / "Content" / "Shaders";
    const fs::path previous = fs::current_path();
    // The previous directory is restored at the end, but only on a normal return; an exception
    // skips that.
    fs::current_path(workingDirectory);
    // Load can only find the bench scene after it is registered under the name "Benchmark".
    SceneManager::RegisterScene(
        "Benchmark", [](SceneManager& manager) { return std::make_unique<BenchScene>(manager); });

    RatioResult multisampled;
    {
        SilencedStdout silenced;
        BenchApp app;
        app.Initialize();
        // The sample count the renderer chose, which is written into the row inputs and tested
        // later to decide on the single-sample run.
        const int samples = static_cast<int>(app.Renderer().GetMSAASamples());
        gDeviceName = app.Renderer().GetPhysicalDeviceProperties().deviceName;

        // Texture creation is chosen by its ratio name alone, as main decides by it whether the
        // image family makes these rows' files.
        if (RowWanted("Texture creation")) {
            for (const char* name : {"photographic_1024.png", "photographic_2048.png",
                                     "photographic_2048.jpg", "flat-colour_2048.png"}) {
                const std::string path = (dir / name).string();
                RatioSetup setup;
                setup.ratio = "Texture creation";
                setup.inputs = std::string(name) + " (made by the image ratios)";
                setup.ours = "a texture from the file: ImageDataGpu(path) then UploadToGPU on "
                             "lavapipe (decode, staging, copy, mip blits, view and sampler)";
                setup.against = "decoding the same file alone: ImageData(path)";
                setup.goal = Goal::Reported;
                setup.clock = Clock::Wall;
                setup.repetitions = 7;
                report.Add(Compare(
                    setup,
                    [&] {
                        // Each call creates the texture and then releases it from the GPU, so GPU
                        // memory does not grow across repetitions.
                        ImageDataGpu texture(path, &app.Renderer());
                        texture.UploadToGPU();
                        texture.ReleaseFromGPU();
                    },
                    [&] { ImageData decoded(path); }));
            }
        }

        // Per-drawable cost.
        for (size_t count : {size_t(1000), size_t(10000)}) {
            RatioSetup setup;
            setup.ratio = "Per-drawable frame cost";
            setup.inputs = std::to_string(count) + " Quad2D of 2x2 px, " + std::to_string(samples) +
                           "x MSAA, validation layer on";
            if (!RowWanted(setup.ratio + " " + setup.inputs)) {
                continue;
            }
            // Each count gets a freshly loaded scene, so sprites from the 1000-count run are not
            // drawn in the 10000-count run.
            BenchScene& scene = Load(app, [count](BenchScene& s) { s.AddSprites(count); });
            // Built before the warm-up, sized for exactly `count` draws.
            auto reference = std::make_unique<ReferenceLoop>(
                app.Renderer(), app.Scenes().GetRenderResourceContext(), count, projectShaders);
            setup.ours = "one frame through CoreApplication::Draw: scene draw path, uniform "
                         "writes, recording, submit, present (main-thread CPU time)";
            setup.against = "the same frame with the same draws recorded by a reference loop "
                            "with one persistently mapped buffer and dynamic offsets";
            setup.goal = Goal::AtMost;
            setup.limit = 1.2;
            setup.clock = Clock::ThreadCpu;
            // 10000 drawables get fewer repetitions than 1000.
            setup.repetitions = count >= 10000 ? 7 : 11;
            setup.minSampleSeconds = count >= 10000 ? 0.0 : 0.1;
            // A single call draws `count` drawables, which is how the time is expressed per
            // drawable.
            setup.unitsPerCall = static_cast<double>(count);
            setup.unit = "drawable";
            // Both sides draw a couple of frames first so that both slots are warm.
            for (int i = 0; i < 4; ++i) {
                // The scene is still on its own draw path here; the reference loop is only handed
                // over after these frames.
                scene.reference.reset();
                app.Frame();
            }
            scene.reference = std::move(reference);
            for (int i = 0; i < 4; ++i) {
                app.Frame();
            }
            // Holds the reference loop while the scene path is being timed; the two lambdas swap
            // it in and out, so either can run first and each frame uses the side it measures.
            std::unique_ptr<ReferenceLoop> parked;
            report.Add(Compare(
                setup,
                [&] {
                    if (scene.reference) {
                        parked = std::move(scene.reference);
                    }
                    app.Frame();
                },
                [&] {
                    if (!scene.reference) {
                        scene.reference = std::move(parked);
                    }
                    app.Frame();
                }));
            // The device is waited on before both loops are freed, since either one may hold the
            // loop.
            app.Renderer().WaitIdle();
            scene.reference.reset();
            parked.reset();
        }

        // Two sets of drawables in one scene, shown in turn: each side draws only its own.
        auto compareShown = [&](RatioSetup setup, const std::vector<Drawable3D*>& ours,
                                const std::vector<Drawable3D*>& against) {
            // Both sides must already be in the current scene's others3D. Each side is shown and
            // drawn for four frames before timing, and each timed call switches the list and draws
            // one frame.
            BenchScene& scene = *gCurrentScene;
            for (const auto* side : {&ours, &against}) {
                scene.Show(*side);
                for (int i = 0; i < 4; ++i) {
                    app.Frame();
                }
            }
            report.Add(Compare(
                setup,
                [&] {
                    scene.Show(ours);
                    app.Frame();
                },
                [&] {
                    scene.Show(against);
                    app.Frame();
                }));
            app.Renderer().WaitIdle();
        };

        if (RowWanted("Lit cube scene")) {
            // Cubes sit on a 10x10 grid with a spacing of 1 from -4.5 to 4.5; each place gets one
            // Lit3D and one BasicTexture3D mesh, so the two lists match cube for cube.
            constexpr int kCubes = 100;
            std::vector<Drawable3D*> lit;
            std::vector<Drawable3D*> unlit;
            Load(app, [&](BenchScene& scene) {
                scene.UseCamera3D();
                scene.Lights().ambient = glm::vec3(0.2f);
                scene.Lights().directional.direction = {1.0f, -0.5f, -1.0f};
                for (int i = 0; i < 4; ++i) {
                    PointLight lamp;
                    // The four point lights sit at y = -3, -1, 1 and 3, each with a range of 6.
                    lamp.position = {-3.0f, -3.0f + 2.0f * i, 1.0f};
                    lamp.range = 6.0f;
                    scene.Lights().points.push_back(lamp);
                }
                for (int i = 0; i < kCubes; ++i) {
                    const glm::vec3 place(0.0f, -4.5f + 1.0f * static_cast<float>(i % 10),
                                          -4.5f + 1.0f * static_cast<float>(i / 10));
                    for (auto [material, list] :
                         {std::pair{"Lit3D", &lit}, std::pair{"BasicTexture3D", &unlit}}) {
                        auto mesh = std::make_unique<NamedMesh>(
                            scene.GetSceneManager().GetRenderResourceContext(), material, "cube");
                        mesh->SetTexture("test_cube_color");
                        mesh->SetPosition(place);
                        mesh->SetRotation(glm::vec3(20.0f, 30.0f, 0.0f));
                        mesh->SetScale(glm::vec3(0.6f));
                        mesh->Update(0.0f);
                        list->push_back(scene.Add3D(std::move(mesh)));
                    }
                }
            });
            RatioSetup setup;
            setup.ratio = "Lit cube scene";
            setup.inputs = std::to_string(kCubes) +
                           " textured cubes, one directional and four point lights, " +
                           std::to_string(samples) + "x MSAA";
            setup.ours = "the cubes in \"Lit3D\" (per-pixel Blinn-Phong) under the lights";
            setup.against = "the same cubes in \"BasicTexture3D\" (unlit)";
            setup.goal = Goal::AtMost;
            setup.limit = 1.2;
            setup.clock = Clock::Wall;
            setup.repetitions = 7;
            compareShown(setup, lit, unlit);
        }

        if (RowWanted("Instanced cubes")) {
            std::vector<Drawable3D*> instanced;
            std::vector<Drawable3D*> merged;
            // The instanced field and the merged mesh draw the same 10000 cubes with the same
            // material.
            Load(app, [&](BenchScene& scene) {
                scene.UseCamera3D();
                const RenderResourceContext context =
                    scene.GetSceneManager().GetRenderResourceContext();
                instanced.push_back(scene.Add3D(std::make_unique<CubeField>(context)));
                // "field" names the model that MakeProject wrote as field.glb.
                merged.push_back(
                    scene.Add3D(std::make_unique<NamedMesh>(context, "BasicTexture3D", "field")));
            });
            RatioSetup setup;
            setup.ratio = "Instanced cubes";
            setup.inputs = std::to_string(kFieldSide * kFieldSide) + " cubes in a grid, " +
                           std::to_string(samples) + "x MSAA";
            setup.ours = "one InstancedMesh of the cube (instances copied every frame)";
            setup.against = "the same triangles pre-merged into one static mesh, one draw";
            setup.goal = Goal::AtMost;
            setup.limit = 1.1;
            setup.clock = Clock::Wall;
            setup.repetitions = 7;
            compareShown(setup, instanced, merged);
        }

        if (RowWanted("Frame overhead")) {
            multisampled = FrameOverhead(app, samples, "");
            report.Add(multisampled);
        }
        app.Shutdown();
    }

    // Where the device offers more than one sample, a one-sample run shows MSAA's share.
    if (RowWanted("Frame overhead") &&
        multisampled.setup.inputs.find(", 1x MSAA") == std::string::npos) {
        // This block runs only when the first app did not already render with one sample, which
        // would have made the two rows equal.
        SilencedStdout silenced;
        // Passing 1 requests single-sample rendering; the row's inputs report the sample count the
        // renderer actually used.
        BenchApp app(1);
        app.Initialize();
        RatioResult single = FrameOverhead(app, static_cast<int>(app.Renderer().GetMSAASamples()),
                                           " (\"msaaSamples\": 1)");
        // Median per-frame times from both apps; for example, 4 ms and 3 ms give a share of 100 *
        // (4 - 3) / 4 = 25%.
        const double multi = Median(multisampled.ours);
        const double one = Median(single.ours);
        char note[160];
        std::snprintf(note, sizeof(note),
                      "MSAA share of the one-cube frame: %.0f%% (%.2f ms with MSAA, %.2f ms with "
                      "one sample)",
                      100.0 * (multi - one) / multi, multi * 1e3, one * 1e3);
        single.note = note;
        report.Add(single);
        app.Shutdown();
    }
    // Restores the directory that was current before the project was entered.
    fs::current_path(previous);
}

} // namespace lorvane::bench
