// The archive index parser and entry reader on an arbitrary Content/Pack.json and Pack.bin.
// Input layout: the index text, a NUL byte, then the data file's bytes (no NUL: no data).

#include "utility.h"

#include "utility_internal.h"

#include "fuzz_project.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lorvane;
    const uint8_t* separator = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t indexSize = separator != nullptr ? static_cast<size_t>(separator - data) : size;
    const uint8_t* packed = separator != nullptr ? separator + 1 : data + size;
    const size_t packedSize = static_cast<size_t>(data + size - packed);

    fuzz::InProject inProject;
    const fuzz::FuzzProject& project = fuzz::FuzzProject::Get();
    const auto indexPath = project.Write("Content/Pack.json", data, indexSize);
    const auto dataPath = project.Write("Content/Pack.bin", packed, packedSize);

    PackEntries entries;
    try {
        std::ifstream index(indexPath);
        entries = detail::ParsePackIndex(index);
    } catch (const std::exception&) {
        // Malformed indexes are reported by the JSON reader's exceptions.
        return 0;
    }

    // Every entry reads back exactly its bytes, or nothing.
    size_t checked = 0;
    for (const auto& [name, entry] : entries) {
        if (++checked > 64) {
            break;
        }
        const std::vector<unsigned char> bytes =
            detail::ReadPackEntry(dataPath.string(), name, entry);
        if (bytes.empty()) {
            continue;
        }
        if (bytes.size() != entry.size || entry.offset > packedSize ||
            entry.size > packedSize - entry.offset ||
            !std::equal(bytes.begin(), bytes.end(), packed + entry.offset)) {
            std::abort();
        }
    }

    // The public path keeps the first index it loaded for the life of the process; later inputs
    // still exercise the lookups against their own data file.
    if (!Utility::IsPackageProvided()) {
        std::abort();
    }
    try {
        Utility::GetPackEntries();
    } catch (const std::exception&) {
    }
    checked = 0;
    for (const auto& [name, entry] : entries) {
        if (++checked > 8) {
            break;
        }
        Utility::ReadPackedFile(name);
    }
    return 0;
}
