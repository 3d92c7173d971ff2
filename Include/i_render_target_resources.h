#pragma once

#include "image_data.h"

#include <glm/glm.hpp>

#include <string>

namespace lorvane {

class TextureCache;

// The GPU side of a RenderTarget2D: a pass of its own drawing into the texture the cache
// holds under the target's name.
class IRenderTargetResources {
public:
    virtual ~IRenderTargetResources() = default;
    // Builds the pass for the cache's texture of that name (a render target texture).
    virtual void Initialize(TextureCache* textureCache, const std::string& textureName) = 0;
    // Harmless when repeated.
    virtual void Shutdown() = 0;
    // Between the frame's start and the window's pass: what is drawn until EndPass goes into
    // the texture, cleared to `clearColor` first.
    virtual void BeginPass(const glm::vec4& clearColor) = 0;
    virtual void EndPass() = 0;
    // The texture's contents after the frames submitted so far, RGBA, top row first.
    virtual ImageData Capture() = 0;
};

} // namespace lorvane
