#pragma once

namespace lorvane {

class Material;

class IMaterialRenderResources {
public:
    virtual ~IMaterialRenderResources() = default;
    // Builds the descriptor-set layout and graphics pipeline of the material.
    virtual void Initialize(Material* material) = 0;
    virtual void Shutdown() = 0;
    // Reads the material's shader files again and rebuilds its pipeline; whoever draws with the
    // material draws with the new one from the next frame on. A failure keeps the old pipeline.
    // Renderers without shader files have nothing to read again.
    virtual void ReloadShaders() {}
};

} // namespace lorvane
