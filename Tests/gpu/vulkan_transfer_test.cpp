/*
 * Runs the renderer's transfer helpers against a real device: buffer copy, memory-type selection,
 * image layout transitions and mipmap generation. The fixture makes host-visible buffers and
 * device-local images through HostBuffer and DeviceImage, records each one in a deque, and
 * TearDown destroys them all before the base fixture's teardown runs. Write and Read move bytes in
 * and out of a buffer by mapping its whole range, so a test fills a buffer, calls a renderer
 * helper, then reads the result back. UploadAndGenerateMipmaps chains the upload steps in the
 * order they depend on each other: transition every level to transfer destination, copy level 0,
 * then build the chain.
 */
#include "vulkan_renderer.h"

#include "gpu_fixture.h"
#include "texture_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace lorvane {
namespace {

// Coherent as well as visible, so Write and Read need no flush or invalidate around each map and
// unmap.
constexpr VkMemoryPropertyFlags kHostVisible =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

class VulkanTransferTest : public test::GpuTest {
protected:
    struct Buffer {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkDeviceSize size = 0;
    };
    struct Image {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
    };

    // The handles belong to Renderer()'s logical device, so they are destroyed here, before the
    // base teardown gets the renderer; destroying or freeing a null handle left by a failed
    // creation is a no-op in Vulkan.
    void TearDown() override {
        VkDevice device = Renderer().GetLogicalDevice();
        for (Buffer& b : mBuffers) {
            vkDestroyBuffer(device, b.buffer, nullptr);
            vkFreeMemory(device, b.memory, nullptr);
        }
        for (Image& i : mImages) {
            vkDestroyImage(device, i.image, nullptr);
            vkFreeMemory(device, i.memory, nullptr);
        }
        GpuTest::TearDown();
    }

    // A host-visible buffer, released by TearDown.
    Buffer& HostBuffer(VkDeviceSize size, VkBufferUsageFlags usage) {
        // CreateBuffer fills both handles through its reference parameters; the size is kept so
        // Write and Read can map exactly the buffer's range.
        Buffer b;
        b.size = size;
        Renderer().CreateBuffer(size, usage, kHostVisible, b.buffer, b.memory);
        mBuffers.push_back(b);
        return mBuffers.back();
    }

    // Copies bytes.size() bytes from offset 0, so callers must pass no more than b.size bytes; the
    // mapping covers only the buffer.
    void Write(const Buffer& b, const std::vector<uint8_t>& bytes) {
        void* data = nullptr;
        vkMapMemory(Renderer().GetLogicalDevice(), b.memory, 0, b.size, 0, &data);
        std::memcpy(data, bytes.data(), bytes.size());
        vkUnmapMemory(Renderer().GetLogicalDevice(), b.memory);
    }

    std::vector<uint8_t> Read(const Buffer& b) {
        // The result always has the buffer's full size, e.g. 4099 bytes in the copy test, whatever
        // was written.
        std::vector<uint8_t> bytes(static_cast<size_t>(b.size));
        void* data = nullptr;
        vkMapMemory(Renderer().GetLogicalDevice(), b.memory, 0, b.size, 0, &data);
        std::memcpy(bytes.data(), data, bytes.size());
        vkUnmapMemory(Renderer().GetLogicalDevice(), b.memory);
        return bytes;
    }

    // A device-local 2D image, released by TearDown.
    Image& DeviceImage(uint32_t width, uint32_t height, uint32_t mipLevels, VkFormat format,
                       VkImageUsageFlags usage) {
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.extent = {width, height, 1};
        info.mipLevels = mipLevels;
        info.arrayLayers = 1;
        info.format = format;
        // Optimal tiling leaves the texel layout opaque, so contents go in and out only through
        // transfer commands, never by mapping.
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        info.usage = usage;
        info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        VkDevice device = Renderer().GetLogicalDevice();
        Image image;
        EXPECT_EQ(vkCreateImage(device, &info, nullptr, &image.image), VK_SUCCESS);
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device, image.image, &requirements);
        VkMemoryAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        alloc.allocationSize = requirements.size;
        // Device-local memory need not be host-visible, which is why uploads go through a staging
        // buffer.
        alloc.memoryTypeIndex = Renderer().FindMemoryType(requirements.memoryTypeBits,
                                                          VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        EXPECT_EQ(vkAllocateMemory(device, &alloc, nullptr, &image.memory), VK_SUCCESS);
        // Binds at offset 0 into an allocation of exactly requirements.size, one allocation per
        // image.
        vkBindImageMemory(device, image.image, image.memory, 0);
        mImages.push_back(image);
        return mImages.back();
    }

    // Uploads one RGBA colour to every pixel of level 0 and builds the mip chain.
    void UploadAndGenerateMipmaps(VkImage image, uint32_t width, uint32_t height,
                                  uint32_t mipLevels, const uint8_t rgba[4]) {
        // For 5 x 3 this is 60 bytes; byte i takes channel i % 4, so every pixel gets the same
        // four values.
        std::vector<uint8_t> pixels(size_t{width} * height * 4);
        for (size_t i = 0; i < pixels.size(); ++i) {
            pixels[i] = rgba[i % 4];
        }
        // Kept in mBuffers, so the staging buffer lives until TearDown rather than ending with
        // this call.
        Buffer& staging = HostBuffer(pixels.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
        Write(staging, pixels);
        // All mipLevels move to transfer destination, not just level 0, because GenerateMipmaps
        // then writes into every lower level.
        Renderer().TransitionImageLayout(image, kColorFormat, VK_IMAGE_LAYOUT_UNDEFINED,
                                         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, mipLevels);
        // Fills level 0 only; the lower levels get their contents from GenerateMipmaps.
        Renderer().CopyBufferToImage(staging.buffer, image, width, height);
        Renderer().GenerateMipmaps(image, kColorFormat, static_cast<int32_t>(width),
                                   static_cast<int32_t>(height), mipLevels);
    }

    static constexpr VkFormat kColorFormat = VK_FORMAT_R8G8B8A8_UNORM;
    static constexpr VkImageUsageFlags kTextureUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                                       VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                                       VK_IMAGE_USAGE_SAMPLED_BIT;

    // Deques: the references handed out stay valid as more are added.
    std::deque<Buffer> mBuffers;
    std::deque<Image> mImages;
};

TEST_F(VulkanTransferTest, CopyBufferLeavesTheBytesReadableOnReturn) {
    // 4099 is not a multiple of 4, so a copy that dropped a partial last word would leave the
    // final bytes unequal. The pattern wraps at 256: byte 0 is 3, byte 1 is 10, byte 37 is 262 −
    // 256 = 6.
    std::vector<uint8_t> bytes(4099);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    Buffer& source = HostBuffer(bytes.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    Buffer& target = HostBuffer(bytes.size(), VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    Write(source, bytes);
    // A zeroed target makes a copy that did nothing fail the comparison instead of matching
    // leftover memory.
    Write(target, std::vector<uint8_t>(bytes.size(), 0));

    Renderer().CopyBuffer(source.buffer, target.buffer, bytes.size());
    // No wait of our own: the helper has waited for the queue.
    EXPECT_EQ(Read(target), bytes);
}

TEST_F(VulkanTransferTest, CreateBufferUsesAMemoryTypeWithTheRequestedProperties) {
    Buffer& buffer = HostBuffer(256, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    ASSERT_NE(buffer.buffer, VK_NULL_HANDLE);
    ASSERT_NE(buffer.memory, VK_NULL_HANDLE);
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(Renderer().GetLogicalDevice(), buffer.buffer, &requirements);
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(Renderer().GetPhysicalDevice(), &memory);
    // Asks FindMemoryType the same question CreateBuffer is given; masking with kHostVisible
    // accepts types that also carry other bits such as device-local.
    const uint32_t type = Renderer().FindMemoryType(requirements.memoryTypeBits, kHostVisible);
    EXPECT_EQ(memory.memoryTypes[type].propertyFlags & kHostVisible, kHostVisible);
}

TEST_F(VulkanTransferTest, MissingMemoryTypeThrowsAndLeavesNoBuffer) {
    // Protected memory is not offered by the device (checked), so no type can match.
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(Renderer().GetPhysicalDevice(), &memory);
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        // If any type did offer protected memory, the test's premise fails and it stops here.
        ASSERT_FALSE(memory.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_PROTECTED_BIT);
    }

    // Starting null lets the check after the catch show that CreateBuffer left the out-handle null
    // when it threw.
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory bufferMemory = VK_NULL_HANDLE;
    try {
        Renderer().CreateBuffer(64, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                VK_MEMORY_PROPERTY_PROTECTED_BIT, buffer, bufferMemory);
        // Reached only if no exception was thrown.
        ADD_FAILURE() << "CreateBuffer did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "failed to find suitable memory type!");
    }
    // The buffer made before the failure is gone: shutdown reports no leak (checked in TearDown).
    EXPECT_EQ(buffer, VK_NULL_HANDLE);

    try {
        // Zero type bits allow no memory type at all, so even an empty property request cannot
        // match.
        Renderer().FindMemoryType(0, 0);
        ADD_FAILURE() << "FindMemoryType did not throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "failed to find suitable memory type!");
    }
}

TEST_F(VulkanTransferTest, UnsupportedLayoutPairsThrowInvalidArgument) {
    Image& image = DeviceImage(4, 4, 1, kColorFormat, kTextureUsage);
    struct Case {
        const char* name;
        VkImageLayout oldLayout;
        VkImageLayout newLayout;
    };
    // Each pair lies outside what TransitionImageLayout accepts, including the reverse of the
    // supported path and a skipped step to shader read.
    const Case cases[] = {
        {"shader read to transfer destination", VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
         VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
        {"undefined to shader read", VK_IMAGE_LAYOUT_UNDEFINED,
         VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {"transfer destination to transfer source", VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
         VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL},
        {"undefined to colour attachment", VK_IMAGE_LAYOUT_UNDEFINED,
         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Renderer().TransitionImageLayout(image.image, kColorFormat, c.oldLayout, c.newLayout,
                                             1);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            // Must be std::invalid_argument: a runtime_error or other type would escape this catch
            // and fail the test.
            EXPECT_STREQ(e.what(), "unsupported layout transition!");
        }
    }
    // Nothing was left recording: the supported pairs still work cleanly afterwards.
    Renderer().TransitionImageLayout(image.image, kColorFormat, VK_IMAGE_LAYOUT_UNDEFINED,
                                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1);
    // Starts from the layout the previous call left, so the two calls walk the normal upload path
    // from undefined to shader read.
    Renderer().TransitionImageLayout(image.image, kColorFormat,
                                     VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                     VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 1);
}

TEST_F(VulkanTransferTest, DepthTransitionCoversTheFormatsAspects) {
    // Every depth format the device can attach; combined formats need the stencil aspect too,
    // which the validation layer checks.
    const VkFormat candidates[] = {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT,
                                   VK_FORMAT_D24_UNORM_S8_UINT, VK_FORMAT_D16_UNORM_S8_UINT};
    // Counting makes the test fail when the device supports none of the candidates, instead of
    // passing with nothing tried.
    int tested = 0;
    for (VkFormat format : candidates) {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(Renderer().GetPhysicalDevice(), format, &properties);
        // DeviceImage always uses optimal tiling, so only that feature set decides whether the
        // format can be attached.
        if (!(properties.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
            continue;
        }
        // Labels failures with the numeric enum value of the format.
        SCOPED_TRACE(std::to_string(format));
        Image& image = DeviceImage(8, 8, 1, format, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
        Renderer().TransitionImageLayout(image.image, format, VK_IMAGE_LAYOUT_UNDEFINED,
                                         VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 1);
        ++tested;
    }
    EXPECT_GT(tested, 0);
}

TEST_F(VulkanTransferTest, MipChainOfAFiveByThreeImageIsFilledAndShaderReadable) {
    const uint8_t color[4] = {10, 200, 30, 255};
    // Three levels is the full chain for 5 x 3: each side halves, rounding down, to no less than
    // 1, giving 5→2→1 and 3→1→1.
    Image& image = DeviceImage(5, 3, 3, kColorFormat, kTextureUsage);
    UploadAndGenerateMipmaps(image.image, 5, 3, 3, color);

    // Levels 5 x 3, 2 x 1 and 1 x 1; a uniform colour filters to itself at every level.
    const std::vector<uint8_t> bytes =
        test::ReadImageLevels(Renderer(), image.image, 3, 0, {{5, 3}, {2, 1}, {1, 1}});
    // 15 + 2 + 1 = 18 texels at 4 bytes each: 72 bytes.
    ASSERT_EQ(bytes.size(), (15u + 2u + 1u) * 4u);
    // i % 4 picks the channel, the same pattern the upload used, and it holds across level
    // boundaries because each level is whole pixels.
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Linear filtering of equal texels may round by one step.
        EXPECT_NEAR(bytes[i], color[i % 4], 1) << "byte " << i;
    }
}

TEST_F(VulkanTransferTest, SingleLevelImageOnlyMovesToShaderRead) {
    const uint8_t color[4] = {250, 5, 128, 255};
    // With a single level there is nothing to blit, so the readback is compared exactly, with no
    // rounding tolerance.
    Image& image = DeviceImage(1, 1, 1, kColorFormat, kTextureUsage);
    UploadAndGenerateMipmaps(image.image, 1, 1, 1, color);
    const std::vector<uint8_t> bytes = test::ReadImageLevels(Renderer(), image.image, 1, 0, {{1, 1}});
    EXPECT_EQ(bytes, std::vector<uint8_t>(color, color + 4));
}

TEST_F(VulkanTransferTest, MipmapsOfAFormatWithoutLinearFilteringThrow) {
    // Integer formats are never linearly filterable.
    const VkFormat format = VK_FORMAT_R32G32B32A32_UINT;
    VkFormatProperties properties{};
    vkGetPhysicalDeviceFormatProperties(Renderer().GetPhysicalDevice(), format, &properties);
    // Guards the premise: if this device could filter the format, the throw would not be expected.
    ASSERT_FALSE(properties.optimalTilingFeatures &
                 VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT);
    // It throws before recording anything, so no image is needed.
    try {
        // The arguments describe a 4 x 4 image with 3 levels, but only the format matters to the
        // path tested.
        Renderer().GenerateMipmaps(VK_NULL_HANDLE, format, 4, 4, 3);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "texture image format does not support linear blitting!");
    }
}

} // namespace
} // namespace lorvane
