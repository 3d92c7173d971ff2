// Shader binary loading on arbitrary bytes, up to where the bytes would be handed to Vulkan: a
// material's vertex shader found by the material pipeline's own naming, read from the shader
// folder (ReadShaderBinaryFile) and from an archive data file (the packed entry read).

#include "utility.h"
#include "vulkan_material_resources.h"

#include "utility_internal.h"

#include "fuzz_project.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

template <typename Byte>
bool SameBytes(const std::vector<Byte>& read, const uint8_t* data, size_t size) {
    return read.size() == size && (size == 0 || std::memcmp(read.data(), data, size) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lorvane;
    fuzz::InProject inProject;
    const fuzz::FuzzProject& project = fuzz::FuzzProject::Get();
    const std::string material = "Fuzzed";

    const std::string filePath = VulkanMaterialResources::ShaderFilePath(material, "vert");
    const std::filesystem::path relative =
        std::filesystem::path(filePath).lexically_relative(project.Root());
    project.Write(relative.string(), data, size);
    const auto dataPath = project.Write("Content/Shaders.bin", data, size);

    // Both reads hand back exactly the file's bytes.
    if (!SameBytes(Utility::ReadShaderBinaryFile(filePath), data, size)) {
        std::abort();
    }
    PackEntry entry;
    entry.size = size;
    const std::vector<unsigned char> fromArchive = detail::ReadPackEntry(
        dataPath.string(), VulkanMaterialResources::PackedShaderEntry(material, "vert"), entry);
    if (!SameBytes(fromArchive, data, size)) {
        std::abort();
    }
    return 0;
}
