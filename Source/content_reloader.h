#pragma once

// Hot reload: the watched content folders and what a settled change does. Library-private.

#include "content_watcher.h"

#include <string>
#include <vector>

namespace lorvane {

class TextureCache;

// Reloads changed textures at a frame boundary, through the texture cache, so that whatever
// samples them shows the new pixels from the next frame on. Models, fonts and shaders are not
// reloaded yet.
class ContentReloader {
public:
    ContentReloader() = default;
    ContentReloader(const ContentReloader&) = delete;
    ContentReloader& operator=(const ContentReloader&) = delete;

    // Watches the textures folder; the cache must outlive the reloader. Throws as
    // ContentWatcher::Start does.
    void Start(TextureCache* textures, const std::string& texturesFolder);
    // One non-blocking read; every settled file is reloaded and adds "reloaded NAME" or, once
    // its failure is final, "failed NAME: reason" to `events` (NAME is the file's path below the
    // content root), each also printed as one line on standard error.
    void ReloadChanged(std::vector<std::string>& events);

private:
    // True when the file owns its texture name: no file of the other extension sorts before it.
    bool OwnsName(const std::string& file, const std::string& name) const;
    void Report(std::vector<std::string>& events, std::string event) const;

    TextureCache* mTextures = nullptr;
    std::string mTexturesFolder;
    detail::ContentWatcher mTexturesWatcher;
    std::vector<std::string> mSettled;
};

} // namespace lorvane
