#pragma once

namespace lorvane {

class Material;

class IMaterialRenderResources {
public:
    virtual ~IMaterialRenderResources() = default;
    // Builds the descriptor-set layout and graphics pipeline of the material.
    virtual void Initialize(Material* material) = 0;
    virtual void Shutdown() = 0;
};

} // namespace lorvane
