#pragma once

namespace lorvane {

class IRenderer;
class ModelCache;
class TextureCache;
class MaterialCache;
class FontCache;

// Non-owning pointers through which drawables and actors reach the renderer and the caches.
// The cache pointers are null until SceneManager::Initialize has run.
struct RenderResourceContext {
    IRenderer* renderer = nullptr;
    ModelCache* meshCache = nullptr;
    TextureCache* textureCache = nullptr;
    MaterialCache* materialCache = nullptr;
    FontCache* fontCache = nullptr;
};

} // namespace lorvane
