// Model import from memory (FBX hint) on arbitrary bytes. The first byte picks flipUVs.

#include "mesh.h"
#include "model.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool flipUVs = (data[0] & 1) != 0;
    try {
        const lorvane::Model model(std::vector<unsigned char>(data + 1, data + size), flipUVs);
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
    return 0;
}
