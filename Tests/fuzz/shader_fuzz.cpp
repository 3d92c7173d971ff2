// Shader binary loading on arbitrary bytes, up to where the bytes would be handed to the
// pipeline: the folder read (ReadShaderBinaryFile) and the archive entry read.

#include "utility.h"

#include "utility_internal.h"

#include "fuzz_project.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lorvane;
    fuzz::InProject inProject;
    const fuzz::FuzzProject& project = fuzz::FuzzProject::Get();
    const std::string material = "Fuzzed";
    project.Write("Content/Shaders/" + material + "/" + material + "_vert.spv", data, size);
    const auto dataPath = project.Write("Content/Shaders.bin", data, size);

    // Both reads hand back exactly the file's bytes.
    const std::vector<char> fromFolder = Utility::ReadShaderBinaryFile(
        (Utility::GetShadersFolderPath() / material / (material + "_vert.spv")).string());
    if (fromFolder.size() != size || (size != 0 && std::memcmp(fromFolder.data(), data, size))) {
        std::abort();
    }
    PackEntry entry;
    entry.size = size;
    const std::vector<unsigned char> fromArchive = detail::ReadPackEntry(
        dataPath.string(), "Shaders/" + material + "/" + material + "_vert.spv", entry);
    if (fromArchive.size() != size || (size != 0 && std::memcmp(fromArchive.data(), data, size))) {
        std::abort();
    }
    return 0;
}
