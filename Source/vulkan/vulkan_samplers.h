#pragma once

#include <vulkan/vulkan.h>

#include <map>
#include <tuple>

namespace lorvane {

// The state a sampler is shared by.
struct SamplerState {
    VkFilter filter = VK_FILTER_LINEAR;
    VkSamplerMipmapMode mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    VkSamplerAddressMode addressMode = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    // 1 is off.
    float maxAnisotropy = 1.0f;
    // 0 samples the base level only.
    float maxLod = VK_LOD_CLAMP_NONE;

    bool operator<(const SamplerState& other) const {
        return std::tie(filter, mipmapMode, addressMode, maxAnisotropy, maxLod) <
               std::tie(other.filter, other.mipmapMode, other.addressMode, other.maxAnisotropy,
                        other.maxLod);
    }
};

// Samplers by state, made on first use and shared by every texture, sprite and glyph that
// asks for the same state; they live until Shutdown.
class VulkanSamplers {
public:
    VulkanSamplers() = default;
    VulkanSamplers(const VulkanSamplers&) = delete;
    VulkanSamplers& operator=(const VulkanSamplers&) = delete;

    void Initialize(VkDevice device) { mDevice = device; }
    void Shutdown();

    // Throws "failed to create texture sampler!".
    VkSampler Get(const SamplerState& state);
    size_t Count() const { return mSamplers.size(); }

    static VkSamplerCreateInfo CreateInfo(const SamplerState& state);

private:
    VkDevice mDevice = VK_NULL_HANDLE;
    std::map<SamplerState, VkSampler> mSamplers;
};

} // namespace lorvane
