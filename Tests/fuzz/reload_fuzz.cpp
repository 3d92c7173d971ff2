// Hot reload's texture path on arbitrary bytes: the file of a loaded texture rewritten and read
// again under its name. Taken, the texture is the new image and the cache counts it alone;
// refused, the last good texture stays exactly as it was. Fed the image inputs.

#include "claimed_pixels.h"
#include "fuzz_project.h"
#include "image_data.h"
#include "image_data_gpu.h"
#include "texture_cache.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace {

const char* const kName = "live";

// No renderer: the reload's read, decode and replacement in place, without a device.
lorvane::TextureCache& Cache() {
    static lorvane::TextureCache cache(nullptr);
    static const bool started = [] {
        cache.AddTexture(kName, lorvane::ImageData(2, 3));
        return true;
    }();
    (void)started;
    return cache;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (lorvane::fuzz::ClaimedPixels(data, size) > lorvane::fuzz::kMaxFuzzedPixels) {
        return 0;
    }
    lorvane::TextureCache& cache = Cache();
    const std::string path =
        lorvane::fuzz::FuzzProject::Get().Write("Content/Textures/live.png", data, size).string();
    const lorvane::ImageData& before = cache.GetTextureResources(kName)->GetCpuImageData();
    const unsigned width = before.GetWidth();
    const unsigned height = before.GetHeight();
    const size_t ram = cache.GetSizeInRAM();
    try {
        cache.ReloadTexture(kName, path);
    } catch (const std::exception&) {
        const lorvane::ImageData& kept = cache.GetTextureResources(kName)->GetCpuImageData();
        if (kept.GetWidth() != width || kept.GetHeight() != height || cache.GetSizeInRAM() != ram) {
            __builtin_trap();
        }
        return 0;
    }
    const auto texture = cache.GetTextureResources(kName);
    const lorvane::ImageData& taken = texture->GetCpuImageData();
    if (taken.GetWidth() == 0 || taken.GetHeight() == 0 ||
        cache.GetSizeInRAM() != texture->GetSizeInRAM() ||
        taken.GetImageDataRGBA().size() != taken.GetSizeInBytes()) {
        __builtin_trap();
    }
    return 0;
}
