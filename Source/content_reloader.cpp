/*
 * Turns the watcher's settled files into cache reloads at a frame boundary. Start copies the
 * resource context and starts one watch on the folder that holds Textures, Shaders, Models and
 * Fonts. ReloadChanged polls that watch and routes each settled path by its top folder. Textures
 * and fonts reload one file at a time, while shader and model files are first gathered into
 * mShaderFiles and mModelFiles, so a pair or model changed through several files is rebuilt once.
 * Every path handed out ends with Done or Retry on the watcher, and each outcome goes through
 * Report into the capped event list.
 */
#include "content_reloader.h"

#include "content_names.h"
#include "font_cache.h"
#include "material_cache.h"
#include "model_cache.h"
#include "texture_cache.h"
#include "utility.h"

#include <boost/filesystem.hpp>

#include <exception>
#include <iostream>
#include <map>

namespace lorvane {

namespace fs = boost::filesystem;

namespace {

// Prefixes of the settled paths, which are relative to the content folder with forward slashes;
// the trailing slash keeps a sibling such as "TexturesOld/a.png" from matching "Textures/".
const std::string kTextures = "Textures/";
const std::string kShaders = "Shaders/";
const std::string kModels = "Models/";
const std::string kFonts = "Fonts/";
// Hot reload events are capped so a host that never takes them does not grow without bound.
constexpr size_t kMaxEvents = 1024;

// Compares the exact extension from the last dot, so "a.PNG" or "a.jpeg" is no texture here and is
// only marked done.
bool IsTextureFile(const std::string& file) {
    const std::string extension = fs::path(file).extension().string();
    return extension == ".png" || extension == ".jpg";
}

// When the text is shorter than the prefix, compare looks only at the characters that exist and
// reports unequal, never out of range.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// The context is copied, so the cache pointers in it must stay valid for as long as this reloader
// is used.
void ContentReloader::Start(const RenderResourceContext& context) {
    mContext = context;
    // Textures and Shaders lie side by side in it: one watch, one read a frame.
    mContentFolder = Utility::GetTextureFolderPath().parent_path().string();
    // A missing folder makes Start return false, which is ignored: the watcher then hands out
    // nothing and every ReloadChanged returns early.
    mWatcher.Start(mContentFolder);
}

void ContentReloader::ReloadChanged(std::vector<std::string>& events) {
    // One time stamp serves the poll and every Retry of this call, so files retried from the same
    // read fall due together.
    const TimePoint now = detail::ContentWatcher::Clock::now();
    mWatcher.Poll(now, mSettled);
    if (mSettled.empty()) {
        return;
    }
    // The member vectors are reused across calls and keep their capacity; shader and model files
    // are only gathered in this loop and handled after it, once every file of this read is known.
    mShaderFiles.clear();
    mModelFiles.clear();
    for (const std::string& file : mSettled) {
        if (StartsWith(file, kTextures)) {
            ReloadTexture(file, events, now);
        } else if (StartsWith(file, kShaders)) {
            mShaderFiles.push_back(file);
        } else if (StartsWith(file, kModels)) {
            mModelFiles.push_back(file);
        } else if (StartsWith(file, kFonts)) {
            ReloadFont(file, events, now);
        } else {
            // Anything else is no content.
            mWatcher.Done(file);
        }
    }
    // After the loop, so both stages of a pair settled in one read reach one ReloadShaders call.
    ReloadShaders(events, now);
    ReloadModels(events, now);
}

bool ContentReloader::OwnsName(const std::string& file, const std::string& name) const {
    // The folder's loading rule: of "a.jpg" and "a.png" the first in byte order keeps the name.
    for (const char* extension : {".jpg", ".png"}) {
        // For "Textures/a.png" named "a", the candidate "Textures/a.jpg" sorts before it, so if
        // that file exists this one does not own "a"; the candidate equal to the file itself never
        // sorts before it.
        const std::string other = kTextures + name + extension;
        boost::system::error_code error;
        // An error from is_regular_file reads as no such file, so the name stays owned.
        if (other < file && fs::is_regular_file(fs::path(mContentFolder) / other, error)) {
            return false;
        }
    }
    return true;
}

void ContentReloader::ReloadTexture(const std::string& file, std::vector<std::string>& events,
                                    TimePoint now) {
    // "Textures/ui/button.png" gives "ui/button"; "Textures/.png" gives an empty name and
    // "Textures/ui/.png" gives "ui/", both rejected below.
    const std::string name = detail::ContentName(file.substr(kTextures.size()));
    // A file that is no texture, or does not own its name, is marked done at once and is not
    // handed out again until it changes.
    if (!IsTextureFile(file) || name.empty() || name.back() == '/' || !OwnsName(file, name)) {
        mWatcher.Done(file);
        return;
    }
    try {
        // The reload counts as done only when this call returns without throwing.
        mContext.textureCache->ReloadTexture(name, (fs::path(mContentFolder) / file).string());
    } catch (const std::exception& error) {
        // Perhaps still being written: the last good version stays meanwhile.
        if (!mWatcher.Retry(file, now)) {
            // Reported only once Retry gives up, so a file that keeps changing while it is written
            // produces no event.
            Report(events, "failed " + file + ": " + error.what());
        }
        return;
    }
    mWatcher.Done(file);
    Report(events, "reloaded " + file);
}

void ContentReloader::ReloadShaders(std::vector<std::string>& events, TimePoint now) {
    // "Shaders/N/N_vert.spv" and "Shaders/N/N_frag.spv" are the pair N; anything else there is
    // no shader.
    std::map<std::string, std::vector<std::string>> pairs;
    for (const std::string& file : mShaderFiles) {
        // "Shaders/lit/lit_vert.spv" gives inside "lit/lit_vert.spv" and pair "lit";
        // "Shaders/lit/other.spv", or a file directly in Shaders, gives no pair and is marked
        // done.
        const std::string inside = file.substr(kShaders.size());
        const size_t slash = inside.find('/');
        const std::string pair =
            slash == std::string::npos ? std::string() : inside.substr(0, slash);
        if (!pair.empty() && (inside == pair + "/" + pair + "_vert.spv" ||
                              inside == pair + "/" + pair + "_frag.spv")) {
            pairs[pair].push_back(file);
        } else {
            mWatcher.Done(file);
        }
    }
    // Grouping by pair means that when both stages settled together, one call rebuilds the
    // materials and both files share its outcome.
    for (const auto& [pair, files] : pairs) {
        size_t rebuilt = 0;
        std::string failure;
        try {
            // The count of rebuilt materials decides whether success is reported; a throw leaves
            // it at 0 and keeps the message.
            rebuilt = mContext.materialCache->ReloadShaders(pair);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // Each file of the pair is retried on its own, so one may give up and report while the
        // other is still being retried.
        for (const std::string& file : files) {
            if (failure.empty()) {
                mWatcher.Done(file);
                // A pair no material draws with has nothing to show.
                if (rebuilt > 0) {
                    Report(events, "reloaded " + file);
                }
            } else if (!mWatcher.Retry(file, now)) {
                Report(events, "failed " + file + ": " + failure);
            }
        }
    }
}

void ContentReloader::ReloadModels(std::vector<std::string>& events, TimePoint now) {
    // Dereferenced without a check: the context must carry a model cache.
    ModelCache& models = *mContext.meshCache;
    // Model name -> its file below the content root, and the changed files that concern it.
    std::map<std::string, std::pair<std::string, std::vector<std::string>>> changed;
    const fs::path root(mContentFolder);
    for (const std::string& file : mModelFiles) {
        const fs::path path = root / file;
        bool concerns = false;
        // Every loaded model that has read this path is queued under its name with its own file,
        // so a change to a file read by several models reimports each of them.
        for (const std::string& name : models.GetModelsReading(path.string())) {
            // Kept relative to the content root, like the settled paths, so events name the
            // model's file the same way.
            const std::string modelFile =
                fs::path(models.GetModelFile(name)).lexically_relative(root).generic_string();
            auto& entry = changed[name];
            entry.first = modelFile;
            entry.second.push_back(file);
            concerns = true;
        }
        // A model file no model has read is added under the name the folder's loader gives it.
        const std::string name = concerns
                                     ? std::string()
                                     : ModelCache::FolderModelName((root / kModels).string(),
                                                                   file.substr(kModels.size()));
        // Only a name the cache does not hold and this read has not queued yet; such a model is
        // added from the changed file itself.
        if (!name.empty() && models.GetMeshResources(name) == nullptr && changed.count(name) == 0) {
            changed[name] = {file, {file}};
            concerns = true;
        }
        // A file that concerns no model is done at once; otherwise its outcome follows that
        // model's reload below.
        if (!concerns) {
            mWatcher.Done(file);
        }
    }
    for (const auto& [name, entry] : changed) {
        const auto& [modelFile, files] = entry;
        std::string failure;
        try {
            // One import per model, however many of its files changed.
            models.ReloadModel(name, (root / modelFile).string());
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // Set when at least one of the model's files has run out of retries; until then a failure
        // stays silent.
        bool final = false;
        for (const std::string& file : files) {
            if (failure.empty()) {
                mWatcher.Done(file);
            } else if (!mWatcher.Retry(file, now)) {
                final = true;
            }
        }
        if (failure.empty()) {
            // The event names the model's file, not the changed file that caused the reload.
            Report(events, "reloaded " + modelFile);
        } else if (final) {
            Report(events, "failed " + modelFile + ": " + failure);
        }
    }
}

void ContentReloader::ReloadFont(const std::string& file, std::vector<std::string>& events,
                                 TimePoint now) {
    const std::string extension = fs::path(file).extension().string();
    const std::string name = detail::ContentName(file.substr(kFonts.size()));
    boost::system::error_code error;
    // The font cache's rule: "N.ttf" before "N.otf".
    const bool owned =
        extension == ".ttf" ||
        (extension == ".otf" &&
         !fs::is_regular_file(fs::path(mContentFolder) / (kFonts + name + ".ttf"), error));
    // Without a font cache, every font change is marked done with no reload; an .otf whose check
    // for "N.ttf" errors counts as owned, since the error reads as no file.
    if (!owned || name.empty() || name.back() == '/' || mContext.fontCache == nullptr) {
        mWatcher.Done(file);
        return;
    }
    bool rebuilt = false;
    try {
        // False when the cache rebuilt nothing, as for a font no text has used; the file is then
        // done without an event.
        rebuilt = mContext.fontCache->ReloadFont(name);
    } catch (const std::exception& error) {
        if (!mWatcher.Retry(file, now)) {
            Report(events, "failed " + file + ": " + error.what());
        }
        return;
    }
    mWatcher.Done(file);
    if (rebuilt) {
        Report(events, "reloaded " + file);
    }
}

// The event is printed to standard error even when the list is full; at kMaxEvents the oldest is
// dropped first, so the list holds the newest 1024.
void ContentReloader::Report(std::vector<std::string>& events, std::string event) const {
    std::cerr << "[hot reload] " << event << std::endl;
    if (events.size() >= kMaxEvents) {
        events.erase(events.begin());
    }
    events.push_back(std::move(event));
}

} // namespace lorvane
