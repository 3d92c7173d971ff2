// Model import from memory on arbitrary bytes. The first byte picks the format and flipUVs:
// bit 0 is flipUVs; with bit 7 clear the bytes are FBX, with it set bits 5 and 6 choose GLB,
// glTF, OBJ or glTF. glTF and OBJ inputs get every neighbour they name (a buffer, a material
// library) as the input's own bytes; they are also loaded from a models folder, a sub-folder
// deep, through the cache's recursive walk, where they find only the files on disk.

#include "mesh.h"
#include "model.h"
#include "model_cache.h"

#include "fuzz_project.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t selector = data[0];
    const bool flipUVs = (selector & 1) != 0;
    const std::vector<unsigned char> bytes(data + 1, data + size);
    static const char* const kNames[] = {"input.glb", "input.gltf", "input.obj", "input.gltf"};
    try {
        const lorvane::ModelNeighbourReader neighbours =
            [&bytes](const std::string&, std::vector<unsigned char>& out) {
                out = bytes;
                return true;
            };
        const lorvane::Model model =
            (selector & 0x80) == 0
                ? lorvane::Model(bytes, flipUVs)
                : lorvane::Model(kNames[(selector >> 5) & 3], bytes, flipUVs, neighbours);
        // Walk every copied stream: indices must name existing vertices for the GPU upload.
        for (const auto& mesh : model.Meshes()) {
            const size_t vertexCount = mesh->Vertices().size();
            for (unsigned int index : mesh->Indices()) {
                if (index >= vertexCount) {
                    __builtin_trap();
                }
            }
        }
    } catch (const std::runtime_error&) {
        // Import failures carry the importer's message.
    }
    if ((selector & 0x80) != 0) {
        const lorvane::fuzz::FuzzProject& project = lorvane::fuzz::FuzzProject::Get();
        const std::filesystem::path models = project.Root() / "Content/Models";
        std::filesystem::remove_all(models);
        project.Write(std::string("Content/Models/props/") + kNames[(selector >> 5) & 3],
                      bytes.data(), bytes.size());
        lorvane::ModelCache cache(nullptr);
        try {
            cache.LoadModelsFromFolder(models.string());
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
