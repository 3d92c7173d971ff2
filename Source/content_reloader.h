#pragma once

// Hot reload: the watched content root and what a settled change does. Library-private.

#include "content_watcher.h"
#include "render_resource_context.h"

#include <string>
#include <vector>

namespace lorvane {

// Reloads changed textures, shader pairs, models and fonts at a frame boundary, through the
// caches, so that whatever samples a texture, draws with a material, draws a model or writes with
// a font shows the change from the next frame on.
class ContentReloader {
public:
    ContentReloader() = default;
    ContentReloader(const ContentReloader&) = delete;
    ContentReloader& operator=(const ContentReloader&) = delete;

    // Watches the project's content folder, one watch for every kind; the caches must outlive
    // the reloader. Throws as ContentWatcher::Start does.
    void Start(const RenderResourceContext& context);
    // One non-blocking read; every settled file is reloaded and adds "reloaded NAME" or, once
    // its failure is final, "failed NAME: reason" to `events` (NAME is the file's path below the
    // content root), each also printed as one line on standard error.
    void ReloadChanged(std::vector<std::string>& events);

private:
    using TimePoint = detail::ContentWatcher::Clock::time_point;

    // `file` is below the textures folder.
    void ReloadTexture(const std::string& file, std::vector<std::string>& events, TimePoint now);
    // True when the file owns its texture name: no file of the other extension sorts before it.
    bool OwnsName(const std::string& file, const std::string& name) const;
    // A pair's stages settled in one read rebuild its materials once.
    void ReloadShaders(std::vector<std::string>& events, TimePoint now);
    // A model's file or neighbours settled in one read import it once; a new model file is
    // added under its name.
    void ReloadModels(std::vector<std::string>& events, TimePoint now);
    // `file` is below the fonts folder; a font no text has used yet has nothing to show.
    void ReloadFont(const std::string& file, std::vector<std::string>& events, TimePoint now);
    void Report(std::vector<std::string>& events, std::string event) const;

    RenderResourceContext mContext;
    std::string mContentFolder;
    detail::ContentWatcher mWatcher;
    std::vector<std::string> mSettled;
    std::vector<std::string> mShaderFiles;
    std::vector<std::string> mModelFiles;
};

} // namespace lorvane
