/*
 * Defines vkAllocateMemory and vkFreeMemory with C linkage and forwards each to the next
 * definition found by dlsym, keeping a process-wide count of live device-memory allocations.
 * AllocationsHeldWith runs a whole application and samples that count during a frame, so the first
 * test can compare a scene of 10 quads with one of 3000 and check the count returns to its start
 * after Shutdown. The other tests use onFrame callbacks to swap a texture while frames run, or to
 * resize the window and compare the cached GPU objects' pointers frame by frame.
 */
#include "core_application.h"

#include "i_mesh_render_resources.h"
#include "image_data.h"
#include "image_data_gpu.h"
#include "model_cache.h"
#include "project_test.h"
#include "scene_fixtures.h"
#include "scene_manager.h"
#include "test_support.h"
#include "texture_cache.h"

#include <GLFW/glfw3.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <atomic>
#include <string>

// The frame's resources as a whole program sees them: device memory that does not grow with the
// number of drawables, GPU objects released while frames are in flight, and a resize that leaves
// the content where it is. Every test fails on any validation message.

namespace {

// Successful allocations minus frees of non-null handles, summed over every test in the process,
// so tests compare against a value read first.
std::atomic<int> gLiveAllocations{0};

// RTLD_NEXT skips this executable and returns the next definition in lookup order, which is where
// the interposed calls forward.
template <typename Function> Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Calls that resolve these names by symbol reach this definition first; calls made through a
// fetched function pointer would bypass it, which the EXPECT_GT in the first test would reveal.
extern "C" VKAPI_ATTR VkResult VKAPI_CALL vkAllocateMemory(VkDevice device,
                                                           const VkMemoryAllocateInfo* info,
                                                           const VkAllocationCallbacks* allocator,
                                                           VkDeviceMemory* memory) {
    // Looked up once, on the first call, then reused.
    static const auto next = Next<PFN_vkAllocateMemory>("vkAllocateMemory");
    const VkResult result = next(device, info, allocator, memory);
    // Only successful allocations count, since a failed one returns no handle that vkFreeMemory
    // would later release.
    if (result == VK_SUCCESS) {
        ++gLiveAllocations;
    }
    return result;
}

extern "C" VKAPI_ATTR void VKAPI_CALL vkFreeMemory(VkDevice device, VkDeviceMemory memory,
                                                   const VkAllocationCallbacks* allocator) {
    static const auto next = Next<PFN_vkFreeMemory>("vkFreeMemory");
    // Freeing VK_NULL_HANDLE does nothing in Vulkan, so it must not lower the count.
    if (memory != VK_NULL_HANDLE) {
        --gLiveAllocations;
    }
    next(device, memory, allocator);
}

namespace lorvane {
namespace {

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;

using test::TestScene;

// Alpha is not compared; each colour channel may differ by up to 6.
void ExpectColor(const test::WindowPixels& pixels, uint32_t x, uint32_t y, Color expected) {
    SCOPED_TRACE("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    const uint8_t* p = pixels.At(x, y);
    // sRGB rounding.
    EXPECT_NEAR(p[0], expected.r, 6);
    EXPECT_NEAR(p[1], expected.g, 6);
    EXPECT_NEAR(p[2], expected.b, 6);
}

class FrameResourcesTest : public test::ProjectTest {};

// Device-memory allocations held after a few frames of a scene of `sprites` quads.
int AllocationsHeldWith(int sprites) {
    // Sprite x positions repeat every 100 quads, from -50 to 49, so with 3000 quads thirty stack
    // on each spot.
    test::TestApp app(kWidth, kHeight);
    const std::string name = "Sprites" + std::to_string(sprites);
    test::RegisterTestScene(name, [sprites](TestScene& scene) {
        scene.UseCamera2D();
        for (int i = 0; i < sprites; ++i) {
            scene.AddSprite("Quad2D", {static_cast<float>(i % 100) - 50.0f, 0.0f}, {4.0f, 4.0f});
        }
    });
    app.Initialize();
    app.Scenes().LoadScene(name);
    // Stays -1 if onFrame never sees iteration 3.
    int held = -1;
    app.framesToRun = 4;
    app.onFrame = [&](int iteration) {
        // Sampled before Shutdown, while the scene's resources are still held.
        if (iteration == 3) {
            held = gLiveAllocations.load();
        }
    };
    app.Run();
    app.Shutdown();
    return held;
}

TEST_F(FrameResourcesTest, DeviceMemoryAllocationsDoNotGrowWithTheNumberOfDrawables) {
    const int before = gLiveAllocations.load();
    const int few = AllocationsHeldWith(10);
    const int many = AllocationsHeldWith(3000);
    EXPECT_GT(few, before) << "the interposer saw no allocation";
    // Equal counts for 10 and 3000 quads mean per-drawable data is suballocated from shared
    // blocks.
    EXPECT_EQ(many, few);
    // A handful of blocks: memory types and tilings, not drawables.
    EXPECT_LE(many - before, 16);
    // Everything is returned at shutdown.
    EXPECT_EQ(gLiveAllocations.load(), before);
}

TEST_F(FrameResourcesTest, ATextureReplacedWhileFramesAreInFlightShowsWithoutAWait) {
    test::TestApp app(kWidth, kHeight);
    TestScene* current = nullptr;
    test::RegisterTestScene("Replaced", [&current](TestScene& scene) {
        current = &scene;
        scene.UseCamera2D();
        scene.AddSprite("Quad2D", {0.0f, 0.0f}, {200.0f, 200.0f});
    });
    app.Initialize();
    app.Scenes().LoadScene("Replaced");
    app.framesToRun = 12;
    std::shared_ptr<ImageDataGpu> replaced;
    app.onFrame = [&](int iteration) {
        if (iteration != 6) {
            return;
        }
        // Frames drawn with the old texture are still in flight here; it must outlive them.
        TestScene& scene = *current;
        TextureCache& textures = *scene.Context().textureCache;
        // Holding the old texture's shared pointer keeps it alive after AddTexture replaces it, so
        // its IsOnGPU can be checked once Run ends.
        replaced = textures.GetTextureResources("PNG_transparency_demonstration_1");
        textures.AddTexture("PNG_transparency_demonstration_1", test::Solid(Color(0, 255, 0)));
        // The sprite takes the new texture when initialised again.
        scene.sprites[0]->Shutdown();
        scene.sprites[0]->Initialize();
    };
    app.Run();
    const test::WindowPixels pixels = test::ReadWindowPixels(app.Window());
    app.Shutdown();
    ASSERT_NE(replaced, nullptr);
    // False here means the old texture's GPU objects were released after the frames using it
    // finished, while the object itself lived on.
    EXPECT_FALSE(replaced->IsOnGPU());
    ExpectColor(pixels, kWidth / 2 - 50, kHeight / 2 - 50, Color(0, 255, 0));
    ExpectColor(pixels, kWidth / 2 + 50, kHeight / 2 + 50, Color(0, 255, 0));
    ExpectColor(pixels, 5, 5, Color(0, 0, 0));
}

TEST_F(FrameResourcesTest, AResizeKeepsEveryTextureAndMeshAndThePictureRight) {
    test::TestApp app(kWidth, kHeight);
    TestScene* current = nullptr;
    test::RegisterTestScene("Resized", [&current](TestScene& scene) {
        current = &scene;
        scene.UseCamera2D();
        scene.AddSprite("Quad2D", {0.0f, 0.0f}, {100.0f, 100.0f});
    });
    app.Initialize();
    app.Scenes().LoadScene("Resized");
    app.framesToRun = 24;
    ITextureRenderResources* texture = nullptr;
    IMeshRenderResources* mesh = nullptr;
    // Pointers taken at iteration 2, before the first resize, must match on every later frame.
    bool unchanged = true;
    app.onFrame = [&](int iteration) {
        if (current == nullptr) {
            return;
        }
        RenderResourceContext context = current->Context();
        ITextureRenderResources* nowTexture =
            context.textureCache->GetTextureRenderResources("PNG_transparency_demonstration_1");
        IMeshRenderResources* nowMesh = context.meshCache->GetMeshRenderResources("Quad2D");
        if (iteration == 2) {
            texture = nowTexture;
            mesh = nowMesh;
            glfwSetWindowSize(app.Window(), 400, 300);
        } else if (iteration > 2) {
            unchanged = unchanged && nowTexture == texture && nowMesh == mesh;
        }
        // A second resize, so the capture shows a size different from both earlier ones.
        if (iteration == 10) {
            glfwSetWindowSize(app.Window(), 360, 280);
        }
    };
    app.Run();
    const ImageData frame = app.CaptureFrame();
    app.Shutdown();
    EXPECT_TRUE(unchanged) << "a resize replaced the texture's or the mesh's GPU objects";
    ASSERT_EQ(frame.GetWidth(), 360u);
    ASSERT_EQ(frame.GetHeight(), 280u);
    // The quadrants stay centred at their size: red top-left, white bottom-right.
    EXPECT_EQ(frame.GetPixel(180 - 25, 140 - 25), Color(255, 0, 0, 255));
    EXPECT_EQ(frame.GetPixel(180 + 25, 140 + 25), Color(255, 255, 255, 255));
    // The 100 px sprite's left edge lies at 180 - 50 = 130, so x = 110 is 20 px outside it and
    // shows the clear colour.
    EXPECT_EQ(frame.GetPixel(180 - 70, 140), Color(0, 0, 0, 255));
}

} // namespace
} // namespace lorvane
