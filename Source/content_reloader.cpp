#include "content_reloader.h"

#include "content_names.h"
#include "material_cache.h"
#include "texture_cache.h"
#include "utility.h"

#include <boost/filesystem.hpp>

#include <exception>
#include <iostream>
#include <map>

namespace lorvane {

namespace fs = boost::filesystem;

namespace {

// Hot reload events are capped so a host that never takes them does not grow without bound.
constexpr size_t kMaxEvents = 1024;

bool IsTextureFile(const std::string& file) {
    const std::string extension = fs::path(file).extension().string();
    return extension == ".png" || extension == ".jpg";
}

} // namespace

void ContentReloader::Start(const RenderResourceContext& context) {
    mContext = context;
    mTexturesFolder = Utility::GetTextureFolderPath().string();
    mTexturesWatcher.Start(mTexturesFolder);
    mShadersWatcher.Start(Utility::GetShadersFolderPath().string());
}

bool ContentReloader::OwnsName(const std::string& file, const std::string& name) const {
    // The folder's loading rule: of "a.jpg" and "a.png" the first in byte order keeps the name.
    for (const char* extension : {".jpg", ".png"}) {
        const std::string other = name + extension;
        boost::system::error_code error;
        if (other < file && fs::is_regular_file(fs::path(mTexturesFolder) / other, error)) {
            return false;
        }
    }
    return true;
}

void ContentReloader::ReloadChanged(std::vector<std::string>& events) {
    const auto now = detail::ContentWatcher::Clock::now();
    ReloadTextures(events, now);
    ReloadShaders(events, now);
}

void ContentReloader::ReloadTextures(std::vector<std::string>& events,
                                     detail::ContentWatcher::Clock::time_point now) {
    mTexturesWatcher.Poll(now, mSettled);
    for (const std::string& file : mSettled) {
        const std::string name = detail::ContentName(file);
        if (!IsTextureFile(file) || name.empty() || name.back() == '/' || !OwnsName(file, name)) {
            mTexturesWatcher.Done(file);
            continue;
        }
        const std::string shown = "Textures/" + file;
        try {
            mContext.textureCache->ReloadTexture(name, (fs::path(mTexturesFolder) / file).string());
        } catch (const std::exception& error) {
            // Perhaps still being written: the last good version stays meanwhile.
            if (!mTexturesWatcher.Retry(file, now)) {
                Report(events, "failed " + shown + ": " + error.what());
            }
            continue;
        }
        mTexturesWatcher.Done(file);
        Report(events, "reloaded " + shown);
    }
}

void ContentReloader::ReloadShaders(std::vector<std::string>& events,
                                    detail::ContentWatcher::Clock::time_point now) {
    mShadersWatcher.Poll(now, mSettled);
    if (mSettled.empty()) {
        return;
    }
    // "N/N_vert.spv" and "N/N_frag.spv" are the pair N; anything else there is no shader.
    std::map<std::string, std::vector<std::string>> pairs;
    for (const std::string& file : mSettled) {
        const size_t slash = file.find('/');
        const std::string pair = slash == std::string::npos ? std::string() : file.substr(0, slash);
        if (!pair.empty() &&
            (file == pair + "/" + pair + "_vert.spv" || file == pair + "/" + pair + "_frag.spv")) {
            pairs[pair].push_back(file);
        } else {
            mShadersWatcher.Done(file);
        }
    }
    for (const auto& [pair, files] : pairs) {
        size_t rebuilt = 0;
        std::string failure;
        try {
            rebuilt = mContext.materialCache->ReloadShaders(pair);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        for (const std::string& file : files) {
            const std::string shown = "Shaders/" + file;
            if (failure.empty()) {
                mShadersWatcher.Done(file);
                // A pair no material draws with has nothing to show.
                if (rebuilt > 0) {
                    Report(events, "reloaded " + shown);
                }
            } else if (!mShadersWatcher.Retry(file, now)) {
                Report(events, "failed " + shown + ": " + failure);
            }
        }
    }
}

void ContentReloader::Report(std::vector<std::string>& events, std::string event) const {
    std::cerr << "[hot reload] " << event << std::endl;
    if (events.size() >= kMaxEvents) {
        events.erase(events.begin());
    }
    events.push_back(std::move(event));
}

} // namespace lorvane
