#include "utility.h"

#include "utility_internal.h"

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <stdexcept>

namespace lorvane {

namespace fs = boost::filesystem;
using nlohmann::json;

// Definition order is initialisation order: the content sub-folders are built from
// sContentRelativePathFolder, so it comes first.
const fs::path Utility::sDefaultShadersBinaryRelativePath = "/Content/Shaders/";
const fs::path Utility::sContentRelativePathFolder = fs::path() / "Content";
const fs::path Utility::sTextureRelativePathFolder = sContentRelativePathFolder / "Textures";
const fs::path Utility::sModelsRelativePathFolder = sContentRelativePathFolder / "Models";
const fs::path Utility::sShadersRelativePathFolder = sContentRelativePathFolder / "Shaders";
const fs::path Utility::sFontsRelativePathFolder = sContentRelativePathFolder / "Fonts";
const fs::path Utility::sAppConfigFilePath = fs::path("Config") / "app_config.json";
const fs::path Utility::sContentPackageFilePath = fs::path("Content") / "Pack.bin";
const fs::path Utility::sContentPackEntriesFilePath = fs::path("Content") / "Pack.json";

fs::path Utility::sShadersBinaryPath;
fs::path Utility::sApplicationPath;
fs::path Utility::sBuildPath;

namespace {

// The archive index, loaded once per process.
PackEntries sPackEntries;
bool sPackEntriesLoaded = false;

// The index keeps offsets and sizes as signed 32-bit values widened to 64 bits.
constexpr size_t kLargestIndexValue = static_cast<size_t>(std::numeric_limits<int32_t>::max());

std::vector<std::string> ListEntriesWithExtension(const std::string& directory,
                                                  const std::string& extension,
                                                  bool announceShaders) {
    std::vector<std::string> paths;
    try {
        const fs::path folder(directory);
        if (!fs::exists(folder) || !fs::is_directory(folder)) {
            return paths;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string path = entry.path().string();
            const std::string name = entry.path().filename().string();
            const size_t dot = name.rfind('.');
            if (dot == std::string::npos || name.compare(dot + 1, std::string::npos, extension)) {
                continue;
            }
            if (announceShaders) {
                std::cout << "Shader binary file: " << path << '\n';
            }
            paths.push_back(path);
        }
    } catch (const fs::filesystem_error& error) {
        std::cout << error.what() << '\n';
    }
    return paths;
}

// The JSON reader silently turns a boolean into a number; the configuration wants a real one.
float ReadConfigNumber(const json& value) {
    if (!value.is_number()) {
        throw json::type_error::create(302, "type must be number", &value);
    }
    return value.get<float>();
}

// A sample count the renderer can ask for, or 0 (the device's maximum) for anything else.
uint32_t ReadSampleCount(const json& value) {
    if (!value.is_number()) {
        return 0;
    }
    const double samples = value.get<double>();
    for (uint32_t allowed : {1u, 2u, 4u, 8u, 16u}) {
        if (samples == static_cast<double>(allowed)) {
            return allowed;
        }
    }
    return 0;
}

// A whole number of at least 1, or 0 (the renderer's choice) for anything else.
uint32_t ReadAnisotropy(const json& value) {
    if (!value.is_number()) {
        return 0;
    }
    const double anisotropy = value.get<double>();
    if (anisotropy < 1.0 || anisotropy > 1024.0 || anisotropy != static_cast<uint32_t>(anisotropy)) {
        return 0;
    }
    return static_cast<uint32_t>(anisotropy);
}

// Reads "offset" or "size" of one index member as a signed 32-bit value widened to 64 bits.
// Values outside that range wrap like the 32-bit conversion would; fractions too large to
// convert become -1, which every read rejects.
size_t ReadIndexNumber(const json& member, const char* key) {
    // value() throws the reader's type error when the member is not an object.
    const json field = member.value(key, json(0));
    if (!field.is_number()) {
        throw json::type_error::create(
            302, "type must be number, but is " + std::string(field.type_name()), &field);
    }
    int32_t number = -1;
    if (field.is_number_float()) {
        const double value = field.get<double>();
        if (value > -2147483649.0 && value < 2147483648.0) {
            number = static_cast<int32_t>(value);
        }
    } else {
        number = static_cast<int32_t>(field.get<int64_t>());
    }
    return static_cast<size_t>(static_cast<int64_t>(number));
}

std::vector<unsigned char> ReportReadFailure(const char* what, const std::string& entryPath) {
    std::cerr << "[Utility::ReadPackedFile] " << what << " error for entry: " << entryPath
              << std::endl;
    return {};
}

std::vector<unsigned char> ReportOpenFailure(const fs::path& dataPath) {
    std::cerr << "[Utility::ReadPackedFile] Failed to open Pack.bin: " << dataPath.string()
              << std::endl;
    return {};
}

// The bytes of one entry of the data file open as `data`, `fileSize` bytes long.
std::vector<unsigned char> ReadEntryBytes(int data, off_t fileSize, const std::string& entryPath,
                                          const PackEntry& entry) {
    // A negative offset or size in the index arrives here widened to a huge value: check the
    // range against the data file before allocating anything.
    if (fileSize < 0 || entry.offset > kLargestIndexValue) {
        return ReportReadFailure("Seek", entryPath);
    }
    const size_t length = static_cast<size_t>(fileSize);
    if (entry.size > length || entry.offset > length - entry.size) {
        return ReportReadFailure("Read", entryPath);
    }
    std::vector<unsigned char> bytes(entry.size);
    size_t done = 0;
    while (done < entry.size) {
        const ssize_t got = ::pread(data, bytes.data() + done, entry.size - done,
                                    static_cast<off_t>(entry.offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // The file shrank since it was measured, or cannot be read.
            return ReportReadFailure("Read", entryPath);
        }
        done += static_cast<size_t>(got);
    }
    return bytes;
}

// Where the archive lies for the working directory it was resolved from. Resolving the root
// makes the directory canonical, one status call per component; the kernel's own name for the
// working directory already is canonical, so while it reads the same the root is the same.
struct PackPaths {
    std::string workingDirectory;
    fs::path data;
    fs::path index;
};

PackPaths sPackPaths;

const PackPaths& CurrentPackPaths() {
    char buffer[PATH_MAX];
    const bool named = ::getcwd(buffer, sizeof(buffer)) != nullptr;
    if (named && sPackPaths.workingDirectory == buffer) {
        return sPackPaths;
    }
    // Throws, as every resolution does, when the working directory cannot be made canonical.
    const fs::path root = Utility::ResolveProjectRoot();
    // A directory the kernel cannot name here is resolved afresh at every call.
    sPackPaths.workingDirectory = named ? buffer : "";
    sPackPaths.data = root / Utility::sContentPackageFilePath;
    sPackPaths.index = root / Utility::sContentPackEntriesFilePath;
    return sPackPaths;
}

// The archive's data file, kept open between reads and reopened when the file at its path is
// another one (another root, or the file replaced). Its length is taken afresh at every read.
class OpenPackData {
public:
    ~OpenPackData() { Close(); }

    // The descriptor for the regular file whose status is given; -1 when it cannot be opened.
    int Reopen(const fs::path& path, const struct stat& status) {
        if (!S_ISREG(status.st_mode)) {
            return -1;
        }
        if (mDescriptor >= 0 && status.st_dev == mDevice && status.st_ino == mInode) {
            return mDescriptor;
        }
        Close();
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat opened {};
        if (descriptor < 0 || ::fstat(descriptor, &opened) != 0) {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
            return -1;
        }
        mDescriptor = descriptor;
        mDevice = opened.st_dev;
        mInode = opened.st_ino;
        return mDescriptor;
    }

private:
    void Close() {
        if (mDescriptor >= 0) {
            ::close(mDescriptor);
            mDescriptor = -1;
        }
    }

    int mDescriptor = -1;
    dev_t mDevice = 0;
    ino_t mInode = 0;
};

OpenPackData sPackData;
std::mutex sPackDataMutex;

} // namespace

void Utility::InitializePaths(int argc, char** argv) {
    sApplicationPath.clear();
    if (argc > 0 && argv != nullptr && argv[0] != nullptr) {
        sApplicationPath = fs::path(argv[0]);
    }
    sBuildPath = FindPath("Build", "../../");
    // Plain concatenation: the relative suffix starts with its own separator.
    sBuildPath += sDefaultShadersBinaryRelativePath;
    sShadersBinaryPath = sBuildPath;
}

fs::path Utility::ResolveProjectRoot() {
    fs::path root = fs::canonical(fs::current_path());
    if (root.filename() == "Debug" || root.filename() == "Release") {
        root = root.parent_path();
    }
    if (root.filename() == "Binaries") {
        root = root.parent_path();
    }
    return root;
}

fs::path Utility::GetTextureFolderPath() {
    return ResolveProjectRoot() / sTextureRelativePathFolder;
}

fs::path Utility::GetModelsFolderPath() {
    return ResolveProjectRoot() / sModelsRelativePathFolder;
}

fs::path Utility::GetShadersFolderPath() {
    return ResolveProjectRoot() / sShadersRelativePathFolder;
}

fs::path Utility::GetFontsFolderPath() {
    return ResolveProjectRoot() / sFontsRelativePathFolder;
}

fs::path Utility::GetConfigFilePath() {
    return ResolveProjectRoot() / sAppConfigFilePath;
}

fs::path Utility::GetApplicationPath() {
    return sApplicationPath;
}

fs::path Utility::GetBuildPath() {
    return sBuildPath;
}

fs::path Utility::GetShadersBinaryPath() {
    return sShadersBinaryPath;
}

AppConfig Utility::ReadConfigFile() {
    AppConfig config;
    std::ifstream file(GetConfigFilePath().string());
    if (!file.is_open()) {
        return config;
    }
    try {
        // Strict: comments and anything after the document are parse errors.
        const json document = json::parse(file, nullptr, true, false);
        if (document.contains("appName")) {
            config.appName = document.at("appName").get<std::string>();
        }
        if (document.contains("isFullScreen")) {
            config.isFullScreen = document.at("isFullScreen").get<bool>();
        }
        if (document.contains("screenWidth")) {
            config.screenWidth = ReadConfigNumber(document.at("screenWidth"));
        }
        if (document.contains("screenHeight")) {
            config.screenHeight = ReadConfigNumber(document.at("screenHeight"));
        }
        if (document.contains("msaaSamples")) {
            config.msaaSamples = ReadSampleCount(document.at("msaaSamples"));
        }
        if (document.contains("anisotropy")) {
            config.anisotropy = ReadAnisotropy(document.at("anisotropy"));
        }
        if (document.contains("autoBatch") && document.at("autoBatch").is_boolean()) {
            config.autoBatch = document.at("autoBatch").get<bool>();
        }
        if (document.contains("hotReload") && document.at("hotReload").is_boolean()) {
            config.hotReload = document.at("hotReload").get<bool>();
        }
        if (document.contains("gammaCorrect") && document.at("gammaCorrect").is_boolean()) {
            config.gammaCorrect = document.at("gammaCorrect").get<bool>();
        }
    } catch (const std::exception&) {
        // A malformed file keeps whatever was read before the fault.
    }
    return config;
}

std::vector<char> Utility::ReadShaderBinaryFile(const std::string& filename) {
    std::ifstream file;
    // A folder opens like a file on Linux and reports a meaningless size.
    boost::system::error_code ignored;
    if (fs::is_regular_file(filename, ignored)) {
        file.open(filename, std::ios::binary | std::ios::ate);
    }
    if (!file.is_open()) {
        throw std::runtime_error("failed to open shader binary file!");
    }
    const std::streamoff size = file.tellg();
    if (size < 0) {
        throw std::runtime_error("failed to read shader binary file!");
    }
    std::vector<char> buffer(static_cast<size_t>(size));
    file.seekg(0);
    file.read(buffer.data(), size);
    if (!file) {
        throw std::runtime_error("failed to read shader binary file!");
    }
    return buffer;
}

std::vector<std::string> Utility::GetListOfFilesInDirectory(std::string directory) {
    return ListEntriesWithExtension(directory, "spv", true);
}

std::vector<std::string> Utility::GetListOfFileNamesInDirectory(const char* directory,
                                                                std::string extToSearch) {
    return ListEntriesWithExtension(directory != nullptr ? directory : "", extToSearch, false);
}

fs::path Utility::FindPath(std::string fileOrFolderName, std::string searchingFrom) {
    fs::path result;
    for (const fs::directory_entry& entry : fs::directory_iterator(searchingFrom)) {
        if (entry.path().filename() == fileOrFolderName) {
            result = fs::path((fs::path(searchingFrom) / fileOrFolderName).generic_string());
        }
    }
    return result;
}

bool Utility::IsPackageProvided() {
    const fs::path root = ResolveProjectRoot();
    return fs::exists(root / sContentPackageFilePath) &&
           fs::exists(root / sContentPackEntriesFilePath);
}

const PackEntries& Utility::GetPackEntries() {
    if (sPackEntriesLoaded) {
        return sPackEntries;
    }
    sPackEntries.clear();
    const fs::path indexPath = ResolveProjectRoot() / sContentPackEntriesFilePath;
    if (!fs::exists(indexPath)) {
        sPackEntriesLoaded = true;
        return sPackEntries;
    }
    std::ifstream file;
    if (fs::is_regular_file(indexPath)) {
        file.open(indexPath.string());
    }
    if (!file.is_open()) {
        std::cerr << "[ERROR] Failed to open Pack.json\n";
        sPackEntriesLoaded = true;
        return sPackEntries;
    }
    // Parsed aside so that a type error leaves no half index behind.
    sPackEntries = detail::ParsePackIndex(file);
    sPackEntriesLoaded = true;
    return sPackEntries;
}

std::vector<unsigned char> Utility::ReadPackedFile(const std::string& entryPath) {
    // One archive read at a time: the open data file is shared.
    const std::lock_guard<std::mutex> lock(sPackDataMutex);
    const PackPaths& paths = CurrentPackPaths();
    // The same tests as IsPackageProvided; the data file's status also tells whether the open
    // descriptor still stands for the file at its path.
    struct stat dataStatus {};
    if (::stat(paths.data.c_str(), &dataStatus) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            return {};
        }
        // Anything else fails the way the filesystem library's existence test does.
        fs::exists(paths.data);
        return {};
    }
    if (!fs::exists(paths.index)) {
        return {};
    }
    const PackEntries& entries = GetPackEntries();
    const auto found = entries.find(entryPath);
    if (found == entries.end()) {
        std::cerr << "[Utility::ReadPackedFile] No such packed entry: " << entryPath << std::endl;
        return {};
    }
    const int data = sPackData.Reopen(paths.data, dataStatus);
    if (data < 0) {
        return ReportOpenFailure(paths.data);
    }
    return ReadEntryBytes(data, dataStatus.st_size, entryPath, found->second);
}

namespace detail {

PackEntries ParsePackIndex(std::istream& index) {
    // Only the first value is read; whatever follows it is ignored.
    json document;
    index >> document;
    PackEntries entries;
    // The iterator's key() throws for an array or a scalar root; null iterates as empty.
    for (auto member = document.cbegin(); member != document.cend(); ++member) {
        const std::string& name = member.key();
        PackEntry entry;
        entry.offset = ReadIndexNumber(member.value(), "offset");
        entry.size = ReadIndexNumber(member.value(), "size");
        entries[name] = entry;
    }
    return entries;
}

std::vector<unsigned char> ReadPackEntry(const fs::path& dataPath, const std::string& entryPath,
                                         const PackEntry& entry) {
    struct stat status {};
    const int data = ::stat(dataPath.c_str(), &status) == 0 && S_ISREG(status.st_mode)
                         ? ::open(dataPath.c_str(), O_RDONLY | O_CLOEXEC)
                         : -1;
    if (data < 0) {
        return ReportOpenFailure(dataPath);
    }
    // Measured on the open file, which is what is read.
    std::vector<unsigned char> bytes;
    if (::fstat(data, &status) == 0) {
        bytes = ReadEntryBytes(data, status.st_size, entryPath, entry);
    } else {
        bytes = ReportReadFailure("Seek", entryPath);
    }
    ::close(data);
    return bytes;
}

} // namespace detail

} // namespace lorvane
