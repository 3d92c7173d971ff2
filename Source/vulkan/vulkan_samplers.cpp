#include "vulkan_samplers.h"

#include <stdexcept>

namespace lorvane {

VkSamplerCreateInfo VulkanSamplers::CreateInfo(const SamplerState& state) {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = state.filter;
    info.minFilter = state.filter;
    info.mipmapMode = state.mipmapMode;
    info.addressModeU = state.addressMode;
    info.addressModeV = state.addressMode;
    info.addressModeW = state.addressMode;
    info.mipLodBias = 0.0f;
    // Anisotropy only when the device feature was enabled, which the context does exactly
    // when it chose a value above 1.
    info.anisotropyEnable = state.maxAnisotropy > 1.0f ? VK_TRUE : VK_FALSE;
    info.maxAnisotropy = state.maxAnisotropy > 1.0f ? state.maxAnisotropy : 1.0f;
    info.compareEnable = VK_FALSE;
    info.compareOp = VK_COMPARE_OP_ALWAYS;
    info.minLod = 0.0f;
    // VK_LOD_CLAMP_NONE: every level the image view shows, so one sampler serves textures of
    // any mip count.
    info.maxLod = state.maxLod;
    info.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    return info;
}

VkSampler VulkanSamplers::Get(const SamplerState& state) {
    const auto found = mSamplers.find(state);
    if (found != mSamplers.end()) {
        return found->second;
    }
    const VkSamplerCreateInfo info = CreateInfo(state);
    VkSampler sampler = VK_NULL_HANDLE;
    if (vkCreateSampler(mDevice, &info, nullptr, &sampler) != VK_SUCCESS) {
        throw std::runtime_error("failed to create texture sampler!");
    }
    mSamplers.emplace(state, sampler);
    return sampler;
}

void VulkanSamplers::Shutdown() {
    for (auto& [state, sampler] : mSamplers) {
        (void)state;
        vkDestroySampler(mDevice, sampler, nullptr);
    }
    mSamplers.clear();
}

} // namespace lorvane
