#include "vulkan_texture_resources.h"

#include "gpu_fixture.h"
#include "image_data.h"
#include "image_data_gpu.h"
#include "test_support.h"
#include "texture_cache.h"
#include "image_fixtures.h"
#include "texture_fixtures.h"
#include "vulkan_fault_injection.h"
#include "vulkan_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane {
namespace {

using test::PatternJpeg;
using test::RuntimeErrorMessage;
using test::PatternPng;

// An image whose every pixel is the given colour.
ImageData Uniform(uint32_t width, uint32_t height, Color color) {
    ImageData image(width, height);
    image.Fill(color);
    return image;
}

// The texture backend as the renderer hands it out.
std::unique_ptr<VulkanTextureResources> Provide(VulkanRenderer& renderer) {
    ITextureRenderResources* provided = renderer.ProvideTextureRenderResources();
    auto* texture = dynamic_cast<VulkanTextureResources*>(provided);
    EXPECT_NE(texture, nullptr);
    return std::unique_ptr<VulkanTextureResources>(texture);
}

VkDeviceSize MemoryRequirement(VulkanRenderer& renderer, VkImage image) {
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(renderer.GetLogicalDevice(), image, &requirements);
    return requirements.size;
}

class VulkanTextureResourcesGpuTest : public test::GpuTest {
protected:
    std::vector<uint8_t> ReadLevel(const VulkanTextureResources& texture, uint32_t level,
                                   uint32_t width, uint32_t height) {
        return test::ReadImageLevel(Renderer(), texture.GetVkImage(), texture.GetMipmapLevels(),
                                    level, width, height);
    }
};

TEST_F(VulkanTextureResourcesGpuTest, MipChainRunsDownToOnePixel) {
    struct Case {
        uint32_t width;
        uint32_t height;
        uint32_t levels;
    };
    const Case cases[] = {{1, 1, 1}, {256, 128, 9}, {300, 200, 9}, {1024, 1024, 11}};
    const Color color(200, 100, 50, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        std::unique_ptr<VulkanTextureResources> texture = Provide(Renderer());
        EXPECT_FALSE(texture->IsTextureLoadedInGPU());
        EXPECT_EQ(texture->GetSizeInGPUBytes(), 0u);

        texture->LoadToGPU(Uniform(c.width, c.height, color));
        ASSERT_TRUE(texture->IsTextureLoadedInGPU());
        EXPECT_EQ(texture->GetMipmapLevels(), c.levels);
        EXPECT_NE(texture->GetVkImageView(), VK_NULL_HANDLE);
        EXPECT_NE(texture->GetVkSampler(), VK_NULL_HANDLE);
        const size_t size = texture->GetSizeInGPUBytes();
        EXPECT_EQ(size, MemoryRequirement(Renderer(), texture->GetVkImage()));
        EXPECT_GE(size, size_t{c.width} * c.height * 4);

        // The last level exists, is 1 x 1 and was blitted down from level 0. Averaging equal
        // sRGB texels may round by one step.
        const std::vector<uint8_t> last = ReadLevel(*texture, c.levels - 1, 1, 1);
        ASSERT_EQ(last.size(), 4u);
        EXPECT_NEAR(last[0], color.r, 1);
        EXPECT_NEAR(last[1], color.g, 1);
        EXPECT_NEAR(last[2], color.b, 1);
        EXPECT_EQ(last[3], color.a);

        texture->ReleaseFromGPU();
        EXPECT_FALSE(texture->IsTextureLoadedInGPU());
        EXPECT_EQ(texture->GetVkImage(), VK_NULL_HANDLE);
        EXPECT_EQ(texture->GetVkImageView(), VK_NULL_HANDLE);
        EXPECT_EQ(texture->GetVkSampler(), VK_NULL_HANDLE);
        EXPECT_EQ(texture->GetSizeInGPUBytes(), size);
    }
}

TEST_F(VulkanTextureResourcesGpuTest, LevelZeroHoldsTheImageBytesUnchanged) {
    // Odd sizes, every byte different from its neighbours, alpha included. The image is sRGB,
    // so a copy returns the stored bytes exactly.
    const ImageData image(PatternPng(37, 23, 5));
    std::unique_ptr<VulkanTextureResources> texture = Provide(Renderer());
    texture->LoadToGPU(image);
    EXPECT_EQ(ReadLevel(*texture, 0, 37, 23), image.GetImageDataRGBA());
    texture->ReleaseFromGPU();
}

TEST_F(VulkanTextureResourcesGpuTest, DecodedJpegUploadsAsItsRGBAExport) {
    // A decoded colour JPEG is stored as libjpeg delivers it and widened on the way into the
    // staging memory; the texture holds its RGBA export, alpha 255, byte for byte. The width
    // leaves a tail after the 4-pixel steps of the widening.
    const ImageData image(PatternJpeg(37, 23, 5));
    std::unique_ptr<VulkanTextureResources> texture = Provide(Renderer());
    texture->LoadToGPU(image);
    const std::vector<uint8_t> level = ReadLevel(*texture, 0, 37, 23);
    EXPECT_EQ(level, image.GetImageDataRGBA());
    for (size_t i = 3; i < level.size(); i += 4) {
        ASSERT_EQ(level[i], 255) << i;
    }
    texture->ReleaseFromGPU();
}

TEST_F(VulkanTextureResourcesGpuTest, ReloadReplacesTheImageAndReleasingTwiceIsHarmless) {
    const ImageData first(PatternPng(8, 8, 1));
    const ImageData second(PatternPng(5, 3, 2));
    std::unique_ptr<VulkanTextureResources> texture = Provide(Renderer());

    texture->LoadToGPU(first);
    // Loading over a loaded texture frees the old image first; the shutdown leak check would
    // report it otherwise.
    texture->LoadToGPU(second);
    EXPECT_EQ(texture->GetMipmapLevels(), 3u);
    EXPECT_EQ(ReadLevel(*texture, 0, 5, 3), second.GetImageDataRGBA());

    texture->ReleaseFromGPU();
    texture->ReleaseFromGPU();
    EXPECT_FALSE(texture->IsTextureLoadedInGPU());

    texture->LoadToGPU(first);
    EXPECT_TRUE(texture->IsTextureLoadedInGPU());
    EXPECT_EQ(texture->GetMipmapLevels(), 4u);
    EXPECT_EQ(ReadLevel(*texture, 0, 8, 8), first.GetImageDataRGBA());
    texture->ReleaseFromGPU();
}

TEST_F(VulkanTextureResourcesGpuTest, ImagesThatCannotBeUploadedAreRefused) {
    const uint32_t limit = Renderer().GetPhysicalDeviceProperties().limits.maxImageDimension2D;
    struct Case {
        const char* name;
        ImageData image;
        std::string message;
    };
    const Case cases[] = {
        {"empty", ImageData(), "failed to load texture image!"},
        {"no rows", ImageData(4, 0), "failed to load texture image!"},
        {"wider than the device allows", ImageData(limit + 1, 1),
         "texture image " + std::to_string(limit + 1) +
             " x 1 is larger than the device's limit of " + std::to_string(limit) +
             " pixels per side; scale the image down!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<VulkanTextureResources> texture = Provide(Renderer());
        EXPECT_EQ(RuntimeErrorMessage([&] { texture->LoadToGPU(c.image); }), c.message);
        EXPECT_FALSE(texture->IsTextureLoadedInGPU());
        EXPECT_EQ(texture->GetVkImage(), VK_NULL_HANDLE);
        EXPECT_EQ(texture->GetSizeInGPUBytes(), 0u);
    }

    // A failed load leaves a loaded texture unloaded rather than half replaced.
    std::unique_ptr<VulkanTextureResources> texture = Provide(Renderer());
    texture->LoadToGPU(Uniform(2, 2, Color(1, 2, 3)));
    EXPECT_EQ(RuntimeErrorMessage([&] { texture->LoadToGPU(ImageData()); }), "failed to load texture image!");
    EXPECT_FALSE(texture->IsTextureLoadedInGPU());
    EXPECT_EQ(texture->GetVkImage(), VK_NULL_HANDLE);
}

class TextureCacheGpuTest : public test::GpuTest {
protected:
    // Rebuilds are forced through the swap chain's acquire result.
    bool UsesSwapChain() const override { return true; }
    void SetUp() override {
        GpuTest::SetUp();
        mCache = std::make_unique<TextureCache>(&Renderer());
    }
    void TearDown() override {
        test::ClearForcedResults();
        if (mCache) {
            mCache->ReleaseAll();
            mCache.reset();
        }
        GpuTest::TearDown();
    }

    VulkanTextureResources& Backend(const std::string& name) {
        auto* backend =
            dynamic_cast<VulkanTextureResources*>(mCache->GetTextureRenderResources(name));
        EXPECT_NE(backend, nullptr) << name;
        return *backend;
    }

    // Level 0 of the named texture on the GPU against its CPU copy.
    void ExpectGpuCopyMatches(const std::string& name) {
        SCOPED_TRACE(name);
        const auto texture = mCache->GetTextureResources(name);
        ASSERT_NE(texture, nullptr);
        ASSERT_TRUE(texture->IsOnGPU());
        const ImageData& image = texture->GetCpuImageData();
        VulkanTextureResources& backend = Backend(name);
        EXPECT_EQ(texture->GetSizeInGPU(), MemoryRequirement(Renderer(), backend.GetVkImage()));
        EXPECT_EQ(test::ReadImageLevel(Renderer(), backend.GetVkImage(), backend.GetMipmapLevels(),
                                       0, image.GetWidth(), image.GetHeight()),
                  image.GetImageDataRGBA());
    }

    size_t GpuSizeOf(const std::vector<std::string>& names) {
        size_t total = 0;
        for (const std::string& name : names) {
            total += mCache->GetTextureResources(name)->GetSizeInGPU();
        }
        return total;
    }

    // A real swap-chain rebuild: the acquire reports the swap chain out of date.
    void RebuildSwapChain() {
        test::ForceAcquireResult(VK_ERROR_OUT_OF_DATE_KHR);
        EXPECT_FALSE(Renderer().BeginFrame());
        test::ClearForcedResults();
    }

    test::TempDir mDir;
    std::unique_ptr<TextureCache> mCache;
};

TEST_F(TextureCacheGpuTest, BrokenFileStaysOffTheGpuAndRebuildsUploadNothing) {
    mDir.WriteFile("Textures/bricks.png", PatternPng(19, 7, 1));
    mDir.WriteFile("Textures/sky.jpg", PatternJpeg(16, 9, 2));
    mDir.WriteFile("Textures/broken.png", std::string("no PNG data in here"));
    const std::string folder = (mDir.Path() / "Textures").string();

    EXPECT_EQ(RuntimeErrorMessage([&] { mCache->LoadTexturesFromFolder(folder); }),
              "failed to load texture image!");
    const auto broken = mCache->GetTextureResources("broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->IsOnGPU());
    // The files listed after the broken one come in with a second pass; broken's name is taken.
    mCache->LoadTexturesFromFolder(folder);

    EXPECT_EQ(mCache->GetSizeInRAM(), (19 * 7 + 16 * 9) * 4u);
    EXPECT_EQ(mCache->GetSizeInGPU(), GpuSizeOf({"bricks", "sky"}));
    ExpectGpuCopyMatches("bricks");
    ExpectGpuCopyMatches("sky");

    mCache->ReleaseTextureFromGPU("sky");
    EXPECT_EQ(mCache->GetSizeInGPU(), GpuSizeOf({"bricks"}));

    // A rebuild of the window's images leaves the textures as they are: the same image on the
    // GPU, not uploaded again, and the released one still off it.
    const VkImage bricks = Backend("bricks").GetVkImage();
    const int acquiresBefore = test::InterposedAcquireCount();
    RebuildSwapChain();
    EXPECT_GT(test::InterposedAcquireCount(), acquiresBefore) << "acquire was not interposed";
    EXPECT_FALSE(broken->IsOnGPU());
    EXPECT_FALSE(mCache->GetTextureResources("sky")->IsOnGPU());
    EXPECT_EQ(Backend("bricks").GetVkImage(), bricks);
    EXPECT_EQ(mCache->GetSizeInGPU(), GpuSizeOf({"bricks"}));
    ExpectGpuCopyMatches("bricks");
    mCache->UploadTextureToGPU("sky");
    ExpectGpuCopyMatches("sky");
    // The textures are usable in frames after the rebuild.
    EXPECT_TRUE(DrawOneFrame());
}

TEST_F(TextureCacheGpuTest, PackagedTexturesMatchTheirCpuCopies) {
    test::WritePackage(mDir.Path() / "Content", {{"Textures/ui/button.png", PatternPng(9, 4, 3)},
                                                 {"Textures/wall.jpg", PatternJpeg(12, 12, 4)}});
    test::ScopedCurrentPath cwd(mDir.Path());
    mCache->LoadTexturesFromPackage();
    EXPECT_EQ(mCache->GetSizeInRAM(), (9 * 4 + 12 * 12) * 4u);
    // An entry in a sub-folder is named by its path below "Textures/".
    ASSERT_EQ(mCache->GetTextureResources("button"), nullptr);
    ASSERT_NE(mCache->GetTextureResources("ui/button"), nullptr);
    EXPECT_EQ(mCache->GetSizeInGPU(), GpuSizeOf({"ui/button", "wall"}));
    ExpectGpuCopyMatches("ui/button");
    ExpectGpuCopyMatches("wall");
}

} // namespace
} // namespace lorvane
