#include "content_reloader.h"

#include "content_names.h"
#include "texture_cache.h"

#include <boost/filesystem.hpp>

#include <exception>
#include <iostream>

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

void ContentReloader::Start(TextureCache* textures, const std::string& texturesFolder) {
    mTextures = textures;
    mTexturesFolder = texturesFolder;
    mTexturesWatcher.Start(texturesFolder);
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
    mTexturesWatcher.Poll(now, mSettled);
    for (const std::string& file : mSettled) {
        const std::string name = detail::ContentName(file);
        if (!IsTextureFile(file) || name.empty() || name.back() == '/' || !OwnsName(file, name)) {
            mTexturesWatcher.Done(file);
            continue;
        }
        const std::string shown = "Textures/" + file;
        try {
            mTextures->ReloadTexture(name, (fs::path(mTexturesFolder) / file).string());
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

void ContentReloader::Report(std::vector<std::string>& events, std::string event) const {
    std::cerr << "[hot reload] " << event << std::endl;
    if (events.size() >= kMaxEvents) {
        events.erase(events.begin());
    }
    events.push_back(std::move(event));
}

} // namespace lorvane
