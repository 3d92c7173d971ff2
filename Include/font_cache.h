#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lorvane {

class FontAtlas;
class TextureCache;

// The font atlases of the running application, one per font name and pixel size, shared by
// every text that uses them. Font files are read once into memory: Content/Fonts/<name>.ttf,
// else Content/Fonts/<name>.otf (a name may hold sub-folders: "ui/Title" is
// Content/Fonts/ui/Title.ttf), or the archive's Fonts/<name>.ttf and Fonts/<name>.otf when
// the content is packed. Each atlas image lives in the texture cache under
// AtlasTextureName(name, pixelSize), so it is counted there and rebuilt with the other textures.
class FontCache {
public:
    // The texture cache must outlive this cache.
    explicit FontCache(TextureCache* textureCache);
    ~FontCache();
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // The atlas, built and put on the GPU on first use. Throws std::runtime_error naming the
    // font and where it was looked for when it is missing, and naming the file when FreeType
    // cannot read it or the pixel size is out of range (nothing is kept then).
    std::shared_ptr<const FontAtlas> GetFontAtlas(const std::string& fontName,
                                                  unsigned int pixelSize);
    // "Fonts/<name>/<pixelSize>px/": a name no texture file can have, as no file's name is
    // empty.
    static std::string AtlasTextureName(const std::string& fontName, unsigned int pixelSize);

    // Hot reload: reads the font's file again and rebuilds every atlas of the font from it, each
    // replacing its texture, so every Text2D of the font lays out again on its next frame. False
    // for a font no text has read yet (it is read fresh on first use). Throws
    // std::runtime_error naming the font when the file cannot be read or FreeType refuses it;
    // the font's atlases stay as they were then.
    bool ReloadFont(const std::string& fontName);
    // Counts fonts rebuilt, so texts notice a rebuild with one comparison.
    uint64_t GetFontChanges() const { return mFontChanges; }

    size_t GetAtlasCount() const { return mAtlases.size(); }
    // Drops every atlas and the font files read; their textures leave with the texture
    // cache's ReleaseAll.
    void ReleaseAll();

private:
    // The font file's bytes and a label naming the font and its source, read on first use.
    std::pair<std::shared_ptr<const std::vector<unsigned char>>, std::string>
    ReadFont(const std::string& fontName);
    // The same, read from the folder or archive whether it was read before or not.
    std::pair<std::shared_ptr<const std::vector<unsigned char>>, std::string>
    ReadFontFile(const std::string& fontName) const;

    TextureCache* mTextureCache = nullptr;
    std::map<std::string, std::pair<std::shared_ptr<const std::vector<unsigned char>>, std::string>>
        mFontFiles;
    std::map<std::pair<std::string, unsigned int>, std::shared_ptr<const FontAtlas>> mAtlases;
    uint64_t mFontChanges = 0;
};

} // namespace lorvane
