/*
 * Decides which files of a content folder go into the archive and where each one lands.
 * ScanContentFolder runs ScanKind over Textures, Models and Fonts, checks the files named by
 * packed glTF, GLB and OBJ models, and collects each material's shader pair with ScanShaders,
 * gathering the kept files and the warnings into one ContentScan sorted by entry name.
 * CheckModelNeighbours reads only what is already in scan.files, so it must run after the Models
 * scan. LayOutArchive then places the files back to back in that order within the limit, and
 * BuildIndexText turns the layout into the JSON index of offsets and sizes.
 */
#include "pack_plan.h"

#include "content_names.h"
#include "model_references.h"

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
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

// "crate.tar.gz" splits into "crate.tar" and ".gz", "README" into itself and "", and ".hidden"
// into "" and ".hidden".
NameParts SplitName(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return {name, ""};
    }
    return {name.substr(0, dot), name.substr(dot)};
}

// Used only to tell whether a rejected extension differs from an accepted one just by case; the
// unsigned char parameter keeps std::tolower defined for bytes above 127.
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

// Every entry below a folder with its path relative to it (forward slashes), folders descended
// into (not through symbolic links) and not listed themselves, in the engine's loading order:
// the relative paths sorted bytewise.
std::vector<std::pair<std::string, fs::path>> SortedFilesBelow(const fs::path& folder) {
    std::vector<std::pair<std::string, fs::path>> files;
    // Works as a stack of (relative prefix, folder) pairs, so sub-folders come out in no useful
    // order until the final sort.
    std::vector<std::pair<std::string, fs::path>> pending{{"", folder}};
    while (!pending.empty()) {
        // The pair is copied, not referenced, because pop_back on the next line would otherwise
        // destroy what the names bind to.
        const auto [prefix, current] = pending.back();
        pending.pop_back();
        for (const fs::path& path : SortedEntries(current)) {
            const std::string relative = prefix + path.filename().string();
            // symlink_status keeps a link to a folder from being descended into; the link is
            // listed as a file and IsPackableFile rejects it.
            if (fs::is_directory(fs::symlink_status(path))) {
                pending.push_back({relative + "/", path});
            } else {
                files.push_back({relative, path});
            }
        }
    }
    // Sorting whole relative paths bytewise puts "a.png" before "a/x.png", because '.' sorts below
    // '/'.
    std::sort(files.begin(), files.end());
    return files;
}

// True for a regular file; otherwise records why the entry is left out.
bool IsPackableFile(const fs::path& path, const std::string& entryName,
                    std::vector<std::string>& warnings) {
    // symlink_status reports a link itself rather than its target, so a link to a regular file is
    // still refused.
    const fs::file_status status = fs::symlink_status(path);
    if (fs::is_regular_file(status)) {
        return true;
    }
    if (fs::is_symlink(status)) {
        warnings.push_back("skipped " + entryName +
                           ": a symbolic link; only regular files are packed");
    } else if (fs::is_directory(status)) {
        // ScanKind descends into folders, so this case comes only from ScanShaders, from a
        // sub-folder named like a shader file.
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
    // Compared with the stem built by detail::ContentName, which keeps the file's folder.
    std::vector<std::string> reservedNames;
    // Files the loaded ones read beside themselves: packed whatever their stem.
    std::vector<std::string> neighbourExtensions = {};
    // The engine tries a shared stem's extensions in the order of `extensions`, so the earlier
    // one is packed whatever the file names' sort order.
    bool extensionsInLoadOrder = false;
};

// Joins ".a", ".b", ".c" as ".a, .b and .c".
std::string ListOf(const std::vector<std::string>& items) {
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        // No separator before the first item, " and " before the last and ", " otherwise, so
        // {".ttf", ".otf"} gives ".ttf and .otf" and an empty list gives "".
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    }
    return text;
}

bool Contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// A missing kind folder is skipped silently and a non-folder gives one warning. Each file then
// passes in turn through the regular-file, neighbour, extension, reserved-name and shared-stem
// checks, and the first check it fails decides its warning.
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
    std::string supported = ListOf(kind.extensions) + " " + kind.noun + "s";
    if (!kind.neighbourExtensions.empty()) {
        supported += " and the " + ListOf(kind.neighbourExtensions) + " files they name";
    }
    // Maps each stem to the entry currently kept for it; each value has a matching element in
    // scan.files.
    std::map<std::string, std::string> entryByStem;
    for (const auto& [relativePath, path] : SortedFilesBelow(folder)) {
        const std::string fileName = path.filename().string();
        const std::string entryName = std::string(kind.folder) + "/" + relativePath;
        if (!IsPackableFile(path, entryName, scan.warnings)) {
            continue;
        }
        // The stem keeps the file's folder: "ui/a.png" and "a.png" are two names.
        NameParts parts = SplitName(fileName);
        parts.stem = detail::ContentName(relativePath);
        // Neighbour extensions are tested first, so these files skip the reserved-name and
        // shared-stem checks; a .png under Models is packed even if a model has the same stem.
        if (Contains(kind.neighbourExtensions, parts.extension)) {
            scan.files.push_back({entryName, path, fs::file_size(path)});
            continue;
        }
        if (!Contains(kind.extensions, parts.extension)) {
            const std::string lower = ToLower(parts.extension);
            // "Logo.PNG" in Textures is refused, and since ".png" is accepted the warning adds ",
            // in lower case".
            const bool caseOnly =
                Contains(kind.extensions, lower) || Contains(kind.neighbourExtensions, lower);
            scan.warnings.push_back("skipped " + entryName + ": the engine loads only " +
                                    supported + (caseOnly ? ", in lower case" : ""));
            continue;
        }
        const auto& reserved = kind.reservedNames;
        if (std::find(reserved.begin(), reserved.end(), parts.stem) != reserved.end()) {
            scan.warnings.push_back("skipped " + entryName + ": the name \"" + parts.stem +
                                    "\" is taken by the engine's built-in " + kind.noun);
            continue;
        }
        // emplace leaves an existing mapping untouched, so on a collision `first` points at the
        // entry kept so far.
        const auto [first, inserted] = entryByStem.emplace(parts.stem, entryName);
        // For fonts, "Sans.otf" sorts before "Sans.ttf" and is kept first; ".ttf" comes earlier in
        // `extensions`, so when "Sans.ttf" arrives it replaces "Sans.otf".
        if (!inserted && kind.extensionsInLoadOrder &&
            std::find(kind.extensions.begin(), kind.extensions.end(), parts.extension) <
                std::find(kind.extensions.begin(), kind.extensions.end(),
                          SplitName(first->second).extension)) {
            const std::string loser = first->second;
            // The earlier file was pushed when it was kept, so this search finds it among the
            // files of all kinds.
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
            // The note about load order is added only when the two files differ in extension.
            const bool otherType = kind.extensionsInLoadOrder &&
                                   SplitName(first->second).extension != parts.extension;
            scan.warnings.push_back("skipped " + entryName + ": " + first->second +
                                    " has the same name \"" + parts.stem + "\" and only one " +
                                    kind.noun + " of a name is loaded" +
                                    (otherType ? " (the engine takes " + ListOf(kind.extensions) +
                                                     " in that order)"
                                               : ""));
            continue;
        }
        scan.files.push_back({entryName, path, fs::file_size(path)});
    }
}

std::vector<unsigned char> ReadFileBytes(const fs::path& path) {
    std::ifstream file(path.string(), std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file),
                                      std::istreambuf_iterator<char>());
}

// Every file a packed glTF or OBJ model names must be packed beside it; the engine never reads
// a model's neighbours from anywhere else.
void CheckModelNeighbours(ContentScan& scan) {
    // Holds the Models entries without their prefix, neighbours included, so references can be
    // checked in the same relative form.
    const std::string prefix = "Models/";
    std::set<std::string> packed;
    for (const PackSource& file : scan.files) {
        if (file.entryName.compare(0, prefix.size(), prefix) == 0) {
            packed.insert(file.entryName.substr(prefix.size()));
        }
    }
    for (const PackSource& file : scan.files) {
        if (file.entryName.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const detail::ModelFormat format =
            detail::ModelFormatOfExtension(SplitName(file.entryName).extension);
        if (format != detail::ModelFormat::Gltf && format != detail::ModelFormat::Glb &&
            format != detail::ModelFormat::Obj) {
            continue;
        }
        const std::vector<unsigned char> bytes = ReadFileBytes(file.path);
        // References are relative to the model's own folder below Models/.
        const std::string relative = file.entryName.substr(prefix.size());
        // "props/crate.gltf" gives "props/"; "crate.gltf" has no slash, and npos + 1 wraps to 0,
        // which gives "".
        const std::string folder = relative.substr(0, relative.rfind('/') + 1);
        for (const detail::ModelReference& reference :
             detail::ListModelReferences(format, bytes.data(), bytes.size())) {
            // A data URI carries its content inline, so no neighbour file is needed.
            if (detail::IsDataUri(reference.name)) {
                continue;
            }
            // Problems only add warnings; the model itself stays packed either way.
            const std::string problem = detail::FindReferenceProblem(reference.name);
            if (!problem.empty()) {
                scan.warnings.push_back(file.entryName + " names the " + reference.kind + " \"" +
                                        reference.name + "\", which the engine refuses: " +
                                        problem);
            } else if (const std::string neighbour =
                           folder + detail::NeighbourFileName(reference.name);
                       packed.count(neighbour) == 0) {
                scan.warnings.push_back(file.entryName + " names the " + reference.kind + " \"" +
                                        reference.name + "\", which is not packed beside it (" +
                                        prefix + neighbour + "), so the model cannot load");
            }
        }
    }
}

// Each entry directly in Shaders must be a material folder. Only its two expected shader files are
// packed, and a missing one is reported.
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
        // symlink_status keeps a link to a folder from being taken as a material; it falls through
        // to the special-file warning.
        const fs::file_status materialStatus = fs::symlink_status(materialPath);
        if (!fs::is_directory(materialStatus)) {
            if (fs::is_regular_file(materialStatus)) {
                scan.warnings.push_back("skipped " + materialEntry +
                                        ": shaders belong in a folder named after their material, "
                                        "as Shaders/<Material>/<Material>_vert.spv");
            } else {
                // Called only for its warning: the entry is neither a folder nor a regular file,
                // so the result is false.
                IsPackableFile(materialPath, materialEntry, scan.warnings);
            }
            continue;
        }
        // Material "Water" expects "Water_vert.spv" and "Water_frag.spv".
        const std::vector<std::string> expected = {material + "_vert.spv", material + "_frag.spv"};
        std::vector<bool> found(expected.size(), false);
        for (const fs::path& path : SortedEntries(materialPath)) {
            const std::string fileName = path.filename().string();
            const std::string entryName = materialEntry + "/" + fileName;
            // The name is checked before the file type, so a stray entry with an unexpected name
            // gets only the name warning.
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
            // Index 0 marks the vertex shader and index 1 the fragment shader.
            found[static_cast<size_t>(match - expected.begin())] = true;
            scan.files.push_back({entryName, path, fs::file_size(path)});
        }
        // A material with one shader still has that shader packed; only the missing one is
        // reported.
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
    // fs::status follows links, so a content folder given as a link to a folder is accepted.
    const fs::file_status status = fs::status(contentFolder);
    if (!fs::exists(status)) {
        throw std::runtime_error("content folder " + contentFolder.string() + " does not exist");
    }
    if (!fs::is_directory(status)) {
        throw std::runtime_error(contentFolder.string() + " is not a folder");
    }
    ContentScan scan;
    ScanKind(contentFolder, {"Textures", "texture", {".png", ".jpg"}, {}}, scan);
    // Model extensions in the engine's order for a shared stem, which is also their name order,
    // so the file kept here is the one the engine loads.
    ScanKind(contentFolder,
             {"Models",
              "model",
              {".fbx", ".glb", ".gltf", ".obj"},
              {"Quad2D"},
              {".bin", ".mtl", ".png", ".jpg", ".jpeg"},
              true},
             scan);
    CheckModelNeighbours(scan);
    ScanKind(contentFolder, {"Fonts", "font", {".ttf", ".otf"}, {}, {}, true}, scan);
    ScanShaders(contentFolder, scan);
    // One bytewise sort across all kinds puts Fonts/, Models/, Shaders/ and Textures/ in that
    // order, and that order becomes the layout order.
    std::sort(scan.files.begin(), scan.files.end(),
              [](const PackSource& a, const PackSource& b) { return a.entryName < b.entryName; });
    return scan;
}

// Only each entry's start offset and its size are checked, not where it ends: with a limit of 100,
// two 60-byte files get offsets 0 and 60.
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
    // nlohmann::json keeps object keys sorted by default, so the index lists entries by name
    // whatever the order of `entries`.
    nlohmann::json index = nlohmann::json::object();
    for (const PlannedEntry& entry : entries) {
        index[entry.entryName] = {{"offset", entry.offset}, {"size", entry.size}};
    }
    // dump(4) indents with four spaces, and the trailing newline ends the file's last line.
    return index.dump(4) + "\n";
}

} // namespace lorvane::pack
