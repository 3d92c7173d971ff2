#pragma once

namespace lorvane {

// Holders of GPU objects that depend on the swap chain. The renderer notifies observers in
// registration order: release to all, rebuild, then rebuild to all.
class IRendererObserver {
public:
    virtual void OnRenderResourcesRelease() = 0;
    virtual void OnRenderResourcesRebuild() = 0;
    virtual ~IRendererObserver() = default;
};

} // namespace lorvane
