#pragma once

#include <boost/filesystem/path.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace lorvane {

// Values read from Config/app_config.json; absent keys keep these defaults.
struct AppConfig {
    std::string appName;
    bool isFullScreen = false;
    float screenWidth = 800.0f;
    float screenHeight = 600.0f;
    // "msaaSamples": 1, 2, 4, 8 or 16; 0 (absent or any other value) means the device's maximum.
    uint32_t msaaSamples = 0;
    // "gammaCorrect": false draws into a linear (UNORM) target with UNORM textures, blending in
    // the colours' own gamma space; true, absent or any other value keeps the sRGB target.
    bool gammaCorrect = true;
    // "anisotropy": a whole number from 1 (off) up; 0 (absent or anything else) lets the
    // renderer choose: off on CPU devices, the device's limit elsewhere.
    uint32_t anisotropy = 0;
    // "autoBatch": false draws every 2D drawable with a draw call of its own, for comparison;
    // the picture is the same either way.
    bool autoBatch = true;
    // "hotReload": true watches the loose content folders and reloads changed files while the
    // application runs; never an archive.
    bool hotReload = false;
};

// Where one archived file lies in Pack.bin.
struct PackEntry {
    size_t offset = 0;
    size_t size = 0;
};

// Entry name ("Textures/brick.png") to location.
using PackEntries = std::unordered_map<std::string, PackEntry>;

// Where content lives and how it is read. Every path below the project root is resolved from
// the working directory at the moment of the call.
class Utility {
public:
    static const boost::filesystem::path sDefaultShadersBinaryRelativePath;
    static const boost::filesystem::path sContentRelativePathFolder;
    static const boost::filesystem::path sTextureRelativePathFolder;
    static const boost::filesystem::path sModelsRelativePathFolder;
    static const boost::filesystem::path sShadersRelativePathFolder;
    static const boost::filesystem::path sFontsRelativePathFolder;
    static const boost::filesystem::path sAppConfigFilePath;
    static const boost::filesystem::path sContentPackageFilePath;
    static const boost::filesystem::path sContentPackEntriesFilePath;

    // Filled by InitializePaths.
    static boost::filesystem::path sShadersBinaryPath;
    static boost::filesystem::path sApplicationPath;
    static boost::filesystem::path sBuildPath;

    // Records argv[0] and looks for a "Build" folder two levels above the working directory.
    static void InitializePaths(int argc, char** argv);

    // The canonical working directory less a trailing "Debug"/"Release", then a trailing
    // "Binaries". Throws boost::filesystem::filesystem_error when it cannot be made canonical.
    static boost::filesystem::path ResolveProjectRoot();

    static boost::filesystem::path GetTextureFolderPath();
    static boost::filesystem::path GetModelsFolderPath();
    static boost::filesystem::path GetShadersFolderPath();
    // Content/Fonts: TrueType (.ttf) and OpenType (.otf) files, looked up by name on first use.
    static boost::filesystem::path GetFontsFolderPath();
    static boost::filesystem::path GetConfigFilePath();

    static boost::filesystem::path GetApplicationPath();
    static boost::filesystem::path GetBuildPath();
    static boost::filesystem::path GetShadersBinaryPath();

    // Never throws: a missing file gives the defaults, a malformed one the fields read before
    // the fault.
    static AppConfig ReadConfigFile();

    // The whole file. Throws std::runtime_error "failed to open shader binary file!".
    static std::vector<char> ReadShaderBinaryFile(const std::string& filename);

    // Full paths of the ".spv" entries directly inside the folder, each also printed.
    static std::vector<std::string> GetListOfFilesInDirectory(std::string directory);
    // Full paths of the entries directly inside the folder whose extension (no dot) matches.
    static std::vector<std::string> GetListOfFileNamesInDirectory(const char* directory,
                                                                  std::string extToSearch);

    // True when both Content/Pack.json and Content/Pack.bin exist.
    static bool IsPackageProvided();
    // The archive index, parsed on first use and kept for the life of the process. A parse
    // failure propagates the JSON reader's exception and leaves the index unloaded.
    static const PackEntries& GetPackEntries();
    // The entry's bytes; empty, with one line on standard error, when it cannot be read.
    static std::vector<unsigned char> ReadPackedFile(const std::string& entryPath);

private:
    Utility();
    Utility(const Utility&);
    Utility& operator=(const Utility&);

    static boost::filesystem::path FindPath(std::string fileOrFolderName,
                                            std::string searchingFrom);
};

// Range over every value of an enumeration that declares Begin and End (both inclusive, the
// values in between consecutive): for (auto t : Enum<TextureType>()) { ... }
template <typename E> class Enum {
public:
    class Iterator {
    public:
        explicit Iterator(E value) : mValue(value) {}

        // Throws std::runtime_error past End.
        E operator*() const {
            if (ToUnderlying(mValue) > ToUnderlying(E::End)) {
                throw std::runtime_error("Cannot dereference end().");
            }
            return mValue;
        }

        // Stops at End + 1, so incrementing end() leaves it at end().
        Iterator& operator++() {
            if (ToUnderlying(mValue) <= ToUnderlying(E::End)) {
                mValue = static_cast<E>(ToUnderlying(mValue) + 1);
            }
            return *this;
        }

        Iterator operator++(int) {
            Iterator previous = *this;
            ++*this;
            return previous;
        }

        bool operator==(const Iterator& other) const { return mValue == other.mValue; }
        bool operator!=(const Iterator& other) const { return mValue != other.mValue; }

    private:
        E mValue;
    };

    Iterator begin() const { return Iterator(E::Begin); }
    Iterator end() const { return Iterator(static_cast<E>(ToUnderlying(E::End) + 1)); }

private:
    static constexpr std::underlying_type_t<E> ToUnderlying(E value) {
        return static_cast<std::underlying_type_t<E>>(value);
    }
};

} // namespace lorvane
