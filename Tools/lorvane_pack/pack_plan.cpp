#include "pack_plan.h"

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

namespace lorvane::pack {

namespace fs = boost::filesystem;

namespace {

// The loaders' rules: the extension runs from the last dot of the file name, dot included,
// and is compared case-sensitively; the resource name is what comes before it.
struct NameParts {
    std::string stem;
    std::string extension;
};

NameParts SplitName(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return {name, ""};
    }
    return {name.substr(0, dot), name.substr(dot)};
}

std::string ToLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Direct entries of a folder, sorted by name so archives come out the same on every run.
std::vector<fs::path> SortedEntries(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        entries.push_back(entry.path());
    }
    std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename().string() < b.filename().string();
    });
    return entries;
}

// True for a regular file; otherwise records why the entry is left out.
bool IsPackableFile(const fs::path& path, const std::string& entryName,
                    std::vector<std::string>& warnings) {
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_regular_file(status)) {
        return true;
    }
    if (fs::is_symlink(status)) {
        warnings.push_back("skipped " + entryName +
                           ": a symbolic link; only regular files are packed");
    } else if (fs::is_directory(status)) {
        warnings.push_back("skipped " + entryName +
                           ": a folder; the engine does not look into sub-folders here");
    } else {
        warnings.push_back("skipped " + entryName + ": not a regular file");
    }
    return false;
}

struct Kind {
    const char* folder;                  // "Textures"
    const char* noun;                    // "texture"
    std::vector<std::string> extensions; // exact, dot included
    std::vector<std::string> reservedNames;
    // The engine tries the extensions in this order for a name, so the earlier one is packed
    // whatever the file names' sort order.
    bool extensionOrderDecides = false;
};

void ScanKind(const fs::path& contentFolder, const Kind& kind, ContentScan& scan) {
    const fs::path folder = contentFolder / kind.folder;
    const fs::file_status status = fs::status(folder);
    if (!fs::exists(status)) {
        return;
    }
    if (!fs::is_directory(status)) {
        scan.warnings.push_back(std::string("skipped ") + kind.folder + ": not a folder, so no " +
                                kind.noun + " is packed");
        return;
    }
    std::string supported;
    for (const std::string& extension : kind.extensions) {
        supported += (supported.empty() ? "" : " and ") + extension;
    }
    std::map<std::string, std::string> entryByStem;
    for (const fs::path& path : SortedEntries(folder)) {
        const std::string fileName = path.filename().string();
        const std::string entryName = std::string(kind.folder) + "/" + fileName;
        if (!IsPackableFile(path, entryName, scan.warnings)) {
            continue;
        }
        const NameParts parts = SplitName(fileName);
        const auto& extensions = kind.extensions;
        if (std::find(extensions.begin(), extensions.end(), parts.extension) == extensions.end()) {
            const bool caseOnly = std::find(extensions.begin(), extensions.end(),
                                            ToLower(parts.extension)) != extensions.end();
            scan.warnings.push_back("skipped " + entryName + ": the engine loads only " +
                                    supported + " " + kind.noun + "s" +
                                    (caseOnly ? ", in lower case" : ""));
            continue;
        }
        const auto& reserved = kind.reservedNames;
        if (std::find(reserved.begin(), reserved.end(), parts.stem) != reserved.end()) {
            scan.warnings.push_back("skipped " + entryName + ": the name \"" + parts.stem +
                                    "\" is taken by the engine's built-in " + kind.noun);
            continue;
        }
        const auto [first, inserted] = entryByStem.emplace(parts.stem, entryName);
        if (!inserted && kind.extensionOrderDecides &&
            std::find(extensions.begin(), extensions.end(), parts.extension) <
                std::find(extensions.begin(), extensions.end(), SplitName(first->second).extension)) {
            const std::string loser = first->second;
            scan.files.erase(std::find_if(scan.files.begin(), scan.files.end(),
                                          [&](const PackSource& file) {
                                              return file.entryName == loser;
                                          }));
            first->second = entryName;
            scan.warnings.push_back("skipped " + loser + ": " + entryName +
                                    " has the same name \"" + parts.stem + "\" and is the " +
                                    kind.noun + " loaded under it");
            scan.files.push_back({entryName, path, fs::file_size(path)});
            continue;
        }
        if (!inserted) {
            scan.warnings.push_back("skipped " + entryName + ": " + first->second +
                                    " has the same name \"" + parts.stem + "\" and only one " +
                                    kind.noun + " of a name is loaded");
            continue;
        }
        scan.files.push_back({entryName, path, fs::file_size(path)});
    }
}

void ScanShaders(const fs::path& contentFolder, ContentScan& scan) {
    const fs::path folder = contentFolder / "Shaders";
    const fs::file_status status = fs::status(folder);
    if (!fs::exists(status)) {
        return;
    }
    if (!fs::is_directory(status)) {
        scan.warnings.push_back("skipped Shaders: not a folder, so no shader is packed");
        return;
    }
    for (const fs::path& materialPath : SortedEntries(folder)) {
        const std::string material = materialPath.filename().string();
        const std::string materialEntry = "Shaders/" + material;
        const fs::file_status materialStatus = fs::symlink_status(materialPath);
        if (!fs::is_directory(materialStatus)) {
            if (fs::is_regular_file(materialStatus)) {
                scan.warnings.push_back("skipped " + materialEntry +
                                        ": shaders belong in a folder named after their material, "
                                        "as Shaders/<Material>/<Material>_vert.spv");
            } else {
                IsPackableFile(materialPath, materialEntry, scan.warnings);
            }
            continue;
        }
        const std::vector<std::string> expected = {material + "_vert.spv", material + "_frag.spv"};
        std::vector<bool> found(expected.size(), false);
        for (const fs::path& path : SortedEntries(materialPath)) {
            const std::string fileName = path.filename().string();
            const std::string entryName = materialEntry + "/" + fileName;
            const auto match = std::find(expected.begin(), expected.end(), fileName);
            if (match == expected.end()) {
                scan.warnings.push_back("skipped " + entryName + ": the engine reads only " +
                                        expected[0] + " and " + expected[1] + " in " +
                                        materialEntry);
                continue;
            }
            if (!IsPackableFile(path, entryName, scan.warnings)) {
                continue;
            }
            found[static_cast<size_t>(match - expected.begin())] = true;
            scan.files.push_back({entryName, path, fs::file_size(path)});
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            if (!found[i]) {
                scan.warnings.push_back(materialEntry + " has no " + expected[i] +
                                        ", so the material " + material + " cannot be built");
            }
        }
    }
}

} // namespace

ContentScan ScanContentFolder(const fs::path& contentFolder) {
    const fs::file_status status = fs::status(contentFolder);
    if (!fs::exists(status)) {
        throw std::runtime_error("content folder " + contentFolder.string() + " does not exist");
    }
    if (!fs::is_directory(status)) {
        throw std::runtime_error(contentFolder.string() + " is not a folder");
    }
    ContentScan scan;
    ScanKind(contentFolder, {"Textures", "texture", {".png", ".jpg"}, {}}, scan);
    ScanKind(contentFolder, {"Models", "model", {".fbx"}, {"Quad2D"}}, scan);
    ScanKind(contentFolder, {"Fonts", "font", {".ttf", ".otf"}, {}, true}, scan);
    ScanShaders(contentFolder, scan);
    std::sort(scan.files.begin(), scan.files.end(),
              [](const PackSource& a, const PackSource& b) { return a.entryName < b.entryName; });
    return scan;
}

std::vector<PlannedEntry> LayOutArchive(const std::vector<PackSource>& files, uint64_t limit) {
    limit = std::min(limit, kLargestIndexValue);
    std::vector<PlannedEntry> entries;
    entries.reserve(files.size());
    uint64_t offset = 0;
    for (const PackSource& file : files) {
        if (file.size > limit) {
            throw std::runtime_error(file.entryName + " is " + std::to_string(file.size) +
                                     " bytes, more than the largest entry size " +
                                     std::to_string(limit));
        }
        if (offset > limit) {
            throw std::runtime_error(file.entryName + " would start at byte " +
                                     std::to_string(offset) + ", past the largest offset " +
                                     std::to_string(limit) + "; the archive is too large");
        }
        entries.push_back({file.entryName, file.path, offset, file.size});
        offset += file.size;
    }
    return entries;
}

std::string BuildIndexText(const std::vector<PlannedEntry>& entries) {
    nlohmann::json index = nlohmann::json::object();
    for (const PlannedEntry& entry : entries) {
        index[entry.entryName] = {{"offset", entry.offset}, {"size", entry.size}};
    }
    return index.dump(4) + "\n";
}

} // namespace lorvane::pack
