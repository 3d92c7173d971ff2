/*
 * Builds inputs and readbacks for texture tests. PatternPng and PatternJpeg fill row-major pixel
 * buffers from a byte function of position, channel and seed and hand them to the encoders, while
 * WritePackage lays files end to end in Pack.bin with a JSON index of offsets and sizes.
 * ReadImageLevels stages mip levels through a host-visible buffer: it records a transition to
 * transfer-source, one copy per level and a transition back, submits on the renderer's graphics
 * queue and waits for it to go idle before mapping.
 */
#include "texture_fixtures.h"

#include "image_fixtures.h"
#include "vulkan_renderer.h"

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>
#include <png.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace lorvane::test {

namespace fs = boost::filesystem;

namespace {

unsigned char PatternByte(uint32_t x, uint32_t y, unsigned channel, unsigned seed) {
    // Mixes coordinates, channel and seed, with the x*y term bending the linear pattern, and keeps
    // the low byte: x=1, y=1, channel 0, seed 0 gives 37 + 91 + 1 = 129.
    return static_cast<unsigned char>((x * 37 + y * 91 + channel * 53 + seed * 29 + x * y) & 0xff);
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path.string(), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("could not write " + path.string());
    }
}

} // namespace

std::vector<unsigned char> PatternPng(uint32_t width, uint32_t height, unsigned seed) {
    PngFixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.colorType = PNG_COLOR_TYPE_RGBA;
    fixture.bitDepth = 8;
    // Pixels go in top row first, four bytes each, matching the 8-bit RGBA fields set above.
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (unsigned c = 0; c < 4; ++c) {
                fixture.rows.push_back(PatternByte(x, y, c, seed));
            }
        }
    }
    return EncodePng(fixture);
}

std::vector<unsigned char> PatternJpeg(uint32_t width, uint32_t height, unsigned seed) {
    std::vector<unsigned char> samples;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (unsigned c = 0; c < 3; ++c) {
                samples.push_back(PatternByte(x, y, c, seed));
            }
        }
    }
    // Three channels at quality 90; JPEG is lossy, so decoded pixels only approximate these
    // samples.
    return EncodeJpeg(width, height, 3, samples, 90);
}

void WritePackage(const fs::path& contentFolder, const std::vector<PackedFile>& files) {
    fs::create_directories(contentFolder);
    std::string data;
    nlohmann::json index = nlohmann::json::object();
    for (const PackedFile& file : files) {
        // An out-of-range entry adds no bytes to Pack.bin, so later offsets are unaffected; its
        // offset is fixed at 1 << 20 whatever the data holds, and its size is one more than its
        // bytes.
        if (file.outOfRange) {
            index[file.name] = {{"offset", 1 << 20}, {"size", file.bytes.size() + 1}};
            continue;
        }
        // Offsets are running totals: files of 3 and 5 bytes get offsets 0 and 3 and an 8-byte
        // Pack.bin. A repeated name overwrites its index entry while its bytes are still appended.
        index[file.name] = {{"offset", data.size()}, {"size", file.bytes.size()}};
        data.append(file.bytes.begin(), file.bytes.end());
    }
    WriteBytes(contentFolder / "Pack.bin", data);
    WriteBytes(contentFolder / "Pack.json", index.dump());
}

std::vector<uint8_t> ReadImageLevel(VulkanRenderer& renderer, VkImage image, uint32_t levelCount,
                                    uint32_t level, uint32_t width, uint32_t height) {
    return ReadImageLevels(renderer, image, levelCount, level, {{width, height}});
}

std::vector<uint8_t> ReadImageLevels(VulkanRenderer& renderer, VkImage image, uint32_t levelCount,
                                     uint32_t firstLevel, const std::vector<VkExtent2D>& extents) {
    VkDevice device = renderer.GetLogicalDevice();
    // Four bytes per pixel per extent: 4x4 and 2x2 levels need 64 + 16 = 80 bytes; each extent
    // must equal its level's size for the copy to be valid.
    VkDeviceSize size = 0;
    for (const VkExtent2D& extent : extents) {
        size += VkDeviceSize{extent.width} * extent.height * 4;
    }
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    // Host-visible, coherent memory can be mapped and read once the queue finishes, without an
    // explicit invalidate.
    renderer.CreateBuffer(
        size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, buffer, memory);

    VkCommandBufferAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocInfo.commandPool = renderer.GetCommandPool();
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(device, &allocInfo, &cmd);
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);

    // The barriers name shader-read as the layout every level is in, so the validation layer
    // reports a texture left in any other layout.
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // One barrier covers levels 0 to levelCount - 1 of layer 0, not only the levels read.
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, levelCount, 0, 1};
    barrier.oldLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    barrier.srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         0, 0, nullptr, 0, nullptr, 1, &barrier);

    VkDeviceSize offset = 0;
    for (uint32_t i = 0; i < extents.size(); ++i) {
        VkBufferImageCopy region{};
        // bufferRowLength and bufferImageHeight stay 0, so each level is packed tightly at the
        // running offset.
        region.bufferOffset = offset;
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, firstLevel + i, 0, 1};
        region.imageExtent = {extents[i].width, extents[i].height, 1};
        vkCmdCopyImageToBuffer(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1,
                               &region);
        offset += VkDeviceSize{extents[i].width} * extents[i].height * 4;
    }

    // The same barrier with layouts and accesses swapped returns every level to shader-read.
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                         0, 0, nullptr, 0, nullptr, 1, &barrier);
    vkEndCommandBuffer(cmd);

    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    // No fence is used; vkQueueWaitIdle blocks until the copies are done, which the mapping below
    // needs.
    vkQueueSubmit(renderer.GetGraphicsQueue(), 1, &submit, VK_NULL_HANDLE);
    vkQueueWaitIdle(renderer.GetGraphicsQueue());
    vkFreeCommandBuffers(device, renderer.GetCommandPool(), 1, &cmd);

    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    void* mapped = nullptr;
    // The whole buffer is mapped at once and copied out before the buffer and its memory are
    // released.
    vkMapMemory(device, memory, 0, size, 0, &mapped);
    std::memcpy(bytes.data(), mapped, bytes.size());
    vkUnmapMemory(device, memory);
    vkDestroyBuffer(device, buffer, nullptr);
    vkFreeMemory(device, memory, nullptr);
    return bytes;
}

} // namespace lorvane::test
