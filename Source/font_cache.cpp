/*
 * Finds font files by name, either in the content archive or in the fonts folder. It builds one
 * FontAtlas per font name and pixel size, and keeps both the file bytes and the atlases in maps
 * keyed by name. When a texture cache was given, each new atlas's image goes to it under a name
 * made from the font and the size. ReloadFont reads a known font again and rebuilds every atlas
 * made from it, and ReleaseAll forgets both maps.
 */
#include "font_cache.h"

#include "content_names.h"
#include "font_atlas.h"
#include "texture_cache.h"
#include "utility.h"

#include <boost/filesystem.hpp>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lorvane {

namespace fs = boost::filesystem;

namespace {

// The extensions are tried in this order, so a .ttf wins over an .otf with the same name.
const char* const kFontExtensions[] = {".ttf", ".otf"};

// Opening at the end makes tellg return the file size; an empty file gives an empty vector, which
// FontAtlas then refuses.
std::shared_ptr<const std::vector<unsigned char>> ReadWholeFile(const fs::path& path) {
    std::ifstream file(path.string(), std::ios::binary | std::ios::ate);
    if (!file.is_open()) {
        throw std::runtime_error("font file " + path.string() + " cannot be opened");
    }
    const std::streamoff size = file.tellg();
    auto bytes = std::make_shared<std::vector<unsigned char>>(static_cast<size_t>(size));
    file.seekg(0);
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes->data()), size)) {
        throw std::runtime_error("font file " + path.string() + " cannot be read");
    }
    return bytes;
}

} // namespace

FontCache::FontCache(TextureCache* textureCache) : mTextureCache(textureCache) {}

FontCache::~FontCache() = default;

// For example, "ui/Title" at 24 gives Fonts/ui/Title/24px/.
std::string FontCache::AtlasTextureName(const std::string& fontName, unsigned int pixelSize) {
    return "Fonts/" + fontName + "/" + std::to_string(pixelSize) + "px/";
}

std::shared_ptr<const FontAtlas> FontCache::GetFontAtlas(const std::string& fontName,
                                                         unsigned int pixelSize) {
    const auto key = std::make_pair(fontName, pixelSize);
    const auto found = mAtlases.find(key);
    if (found != mAtlases.end()) {
        return found->second;
    }
    // The bytes are read once per font name and shared by every size built from them. If FontAtlas
    // throws, no atlas entry is added, though the bytes stay cached.
    const auto [bytes, label] = ReadFont(fontName);
    auto atlas = std::make_shared<FontAtlas>(bytes, pixelSize, label);
    if (mTextureCache != nullptr) {
        mTextureCache->AddTexture(AtlasTextureName(fontName, pixelSize), atlas->TakeImage());
    }
    mAtlases.emplace(key, atlas);
    return atlas;
}

// Returns false, changing nothing, for a font never read through ReadFont; a read failure throws
// before anything changes.
bool FontCache::ReloadFont(const std::string& fontName) {
    const auto file = mFontFiles.find(fontName);
    if (file == mFontFiles.end()) {
        return false;
    }
    // Read afresh from the disk or the archive rather than from mFontFiles, so changed bytes are
    // picked up.
    const auto font = ReadFontFile(fontName);
    // Every atlas is built before any is replaced, so a font FreeType refuses changes nothing.
    std::vector<std::pair<decltype(mAtlases)::iterator, std::shared_ptr<FontAtlas>>> rebuilt;
    for (auto atlas = mAtlases.begin(); atlas != mAtlases.end(); ++atlas) {
        if (atlas->first.first == fontName) {
            rebuilt.emplace_back(
                atlas, std::make_shared<FontAtlas>(font.first, atlas->first.second, font.second));
        }
    }
    for (auto& [atlas, fresh] : rebuilt) {
        if (mTextureCache != nullptr) {
            mTextureCache->AddTexture(AtlasTextureName(fontName, atlas->first.second),
                                      fresh->TakeImage());
        }
        // Callers still holding the old atlas keep it alive through their shared pointer; only
        // later lookups see the rebuilt one.
        atlas->second = std::move(fresh);
    }
    file->second = font;
    ++mFontChanges;
    return true;
}

std::pair<std::shared_ptr<const std::vector<unsigned char>>, std::string>
FontCache::ReadFont(const std::string& fontName) {
    const auto found = mFontFiles.find(fontName);
    if (found != mFontFiles.end()) {
        return found->second;
    }
    auto font = ReadFontFile(fontName);
    mFontFiles.emplace(fontName, font);
    return font;
}

std::pair<std::shared_ptr<const std::vector<unsigned char>>, std::string>
FontCache::ReadFontFile(const std::string& fontName) const {
    std::pair<std::shared_ptr<const std::vector<unsigned char>>, std::string> font;
    // A name that walks out of the font folder is no font name; "ui/Title" is in a sub-folder.
    const bool plainName = detail::IsNameInsideFolder(fontName);
    // In archive mode only entries under Fonts/ are looked at, never loose files.
    if (Utility::IsPackageProvided()) {
        const PackEntries& entries = Utility::GetPackEntries();
        for (const char* extension : kFontExtensions) {
            const std::string entry = "Fonts/" + fontName + extension;
            // A name that leaves the folder matches no entry and ends in the not-found error
            // below.
            if (plainName && entries.count(entry) != 0) {
                auto bytes = std::make_shared<std::vector<unsigned char>>(
                    Utility::ReadPackedFile(entry));
                font = {bytes, "\"" + fontName + "\" (archive entry " + entry + ")"};
                break;
            }
        }
        if (!font.first) {
            throw std::runtime_error(
                "font \"" + fontName + "\" not found: looked for Fonts/" + fontName +
                ".ttf and Fonts/" + fontName + ".otf in the archive " +
                (Utility::ResolveProjectRoot() / Utility::sContentPackEntriesFilePath).string());
        }
    } else {
        const fs::path folder = Utility::GetFontsFolderPath();
        for (const char* extension : kFontExtensions) {
            const fs::path path = folder / (fontName + extension);
            boost::system::error_code error;
            // The error-code overload makes a path that cannot be checked count as absent instead
            // of throwing.
            if (plainName && fs::is_regular_file(path, error)) {
                font = {ReadWholeFile(path), "\"" + fontName + "\" (" + path.string() + ")"};
                break;
            }
        }
        if (!font.first) {
            throw std::runtime_error("font \"" + fontName + "\" not found: looked for " +
                                     (folder / (fontName + ".ttf")).string() + " and " +
                                     (folder / (fontName + ".otf")).string());
        }
    }
    return font;
}

void FontCache::ReleaseAll() {
    // The atlas textures go with the texture cache's own ReleaseAll; an atlas built again later
    // replaces its texture.
    mAtlases.clear();
    // The bytes are dropped too, so the next request reads the file again.
    mFontFiles.clear();
}

} // namespace lorvane
