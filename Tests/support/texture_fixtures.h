#pragma once

#include <boost/filesystem/path.hpp>
#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lorvane {
class VulkanRenderer;
}

namespace lorvane::test {

// The bytes of an 8-bit RGBA PNG whose pixels differ from each other (alpha included) and
// from those of another seed.
std::vector<unsigned char> PatternPng(uint32_t width, uint32_t height, unsigned seed);
// The same kind of pattern as an RGB JPEG file.
std::vector<unsigned char> PatternJpeg(uint32_t width, uint32_t height, unsigned seed);

// One entry of a hand-written archive. An entry with `outOfRange` set is indexed past the end
// of Pack.bin, so it cannot be read back.
struct PackedFile {
    std::string name;
    std::vector<unsigned char> bytes;
    bool outOfRange = false;
};
// Writes Pack.json and Pack.bin into the content folder (created when missing).
void WritePackage(const boost::filesystem::path& contentFolder,
                  const std::vector<PackedFile>& files);

// Copies one mip level of a colour image whose `levelCount` levels are all in shader-read layout
// into host memory, with a one-time command buffer of the test's own, and leaves every level in
// shader-read layout again. Returns the level's bytes, 4 per pixel, rows top first.
std::vector<uint8_t> ReadImageLevel(VulkanRenderer& renderer, VkImage image, uint32_t levelCount,
                                    uint32_t level, uint32_t width, uint32_t height);
// The same for consecutive levels from `firstLevel` on, one extent each, their bytes one level
// after the other.
std::vector<uint8_t> ReadImageLevels(VulkanRenderer& renderer, VkImage image, uint32_t levelCount,
                                     uint32_t firstLevel, const std::vector<VkExtent2D>& extents);

} // namespace lorvane::test
