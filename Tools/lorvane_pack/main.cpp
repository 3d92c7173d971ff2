// lorvane-pack: packs a content folder into the archive the engine loads when it is present.

#include "archive_writer.h"
#include "pack_plan.h"

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

namespace fs = boost::filesystem;
using namespace lorvane::pack;

// Exit statuses given in the help text: 1 when scanning, layout or writing throws, 2 for a bad
// command line.
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// The entry names and rules described here are the ones ScanContentFolder and ScanShaders enforce.
void PrintHelp(std::ostream& out) {
    out << "Usage: lorvane-pack [--check] [--limit BYTES] CONTENT_FOLDER\n"
           "\n"
           "Packs the textures, models, fonts and compiled shaders of a content folder into\n"
           "CONTENT_FOLDER/Pack.bin and CONTENT_FOLDER/Pack.json. When both files exist the\n"
           "engine loads its content from them instead of the loose folders.\n"
           "\n"
           "Entries, named as the engine looks them up:\n"
           "  Textures/<path>                .png and .jpg files in Textures and its\n"
           "                                 sub-folders (Textures/ui/button.png)\n"
           "  Models/<path>                  .fbx, .glb, .gltf and .obj models in Models\n"
           "                                 and its sub-folders, and the .bin, .mtl, .png,\n"
           "                                 .jpg and .jpeg files there that they may name\n"
           "  Fonts/<path>                   .ttf and .otf files in Fonts and its sub-folders\n"
           "  Shaders/<M>/<M>_vert.spv       the vertex and fragment shader of each\n"
           "  Shaders/<M>/<M>_frag.spv       material folder M in Shaders\n"
           "\n"
           "Files the engine would not load are reported as warnings and left out: other or\n"
           "upper-case extensions, a second file whose name (before the extension) is taken,\n"
           "symbolic links and other special files. A material folder missing one of its\n"
           "two shaders is reported too, and so is a glTF or OBJ model naming a file that\n"
           "is not packed beside it or below it, or that lies outside its folder. Models\n"
           "sharing a name are taken in the order .fbx, .glb, .gltf, .obj.\n"
           "\n"
           "Both files are written under temporary names and then moved into place, so an\n"
           "interrupted run never leaves a partial archive beside a valid index.\n"
           "\n"
           "Options:\n"
           "  --check        print what would be packed and every warning; write nothing\n"
           "  --limit BYTES  largest offset or entry size the archive may use (default and\n"
           "                 maximum 2147483647, the range of the index)\n"
           "  -h, --help     show this help\n"
           "\n"
           "Exit status: 0 on success (even with warnings), 1 on an error, 2 on bad usage.\n";
}

// Returns kExitUsage so main can write `return UsageError(...)` directly.
int UsageError(const std::string& message) {
    std::cerr << "lorvane-pack: " << message << "\n"
              << "Run 'lorvane-pack --help' for usage.\n";
    return kExitUsage;
}

// Accepts up to ten decimal digits only, so "", "-5" and "1e9" are refused before stoull runs, and
// stoull can neither throw nor overflow. "3000000000" passes the digit test but is above
// kLargestIndexValue and is refused. Leading zeros are allowed: "0000000012" gives 12.
bool ParseLimit(const std::string& text, uint64_t& limit) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 10) {
        return false;
    }
    limit = std::stoull(text);
    return limit <= kLargestIndexValue;
}

} // namespace

int main(int argc, char** argv) {
    bool checkOnly = false;
    uint64_t limit = kLargestIndexValue;
    std::string contentFolder;
    // Options and the folder may come in any order. An empty argument lands in the folder branch
    // and leaves contentFolder empty, so it is in effect ignored.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Help ends the run at once, so arguments after it are never checked.
        if (argument == "-h" || argument == "--help") {
            PrintHelp(std::cout);
            return EXIT_SUCCESS;
        } else if (argument == "--check") {
            checkOnly = true;
        } else if (argument == "--limit") {
            if (i + 1 >= argc || !ParseLimit(argv[i + 1], limit)) {
                return UsageError("--limit needs a number of bytes from 0 to 2147483647");
            }
            // Skips the number that --limit took.
            ++i;
        } else if (!argument.empty() && argument[0] == '-') {
            return UsageError("unknown option " + argument);
        } else if (!contentFolder.empty()) {
            return UsageError("give one content folder only");
        } else {
            contentFolder = argument;
        }
    }
    if (contentFolder.empty()) {
        return UsageError("no content folder given");
    }

    // ScanContentFolder, LayOutArchive and WriteArchive throw std::runtime_error or
    // boost::filesystem::filesystem_error, both std::exception, so each failure exits with status
    // 1.
    try {
        const fs::path folder(contentFolder);
        const ContentScan scan = ScanContentFolder(folder);
        // Warnings are printed before the layout, so they still appear when the layout then
        // throws.
        for (const std::string& warning : scan.warnings) {
            std::cerr << "warning: " << warning << "\n";
        }
        // Layout also runs under --check, so an archive over the limit is reported without
        // anything being written.
        const std::vector<PlannedEntry> entries = LayOutArchive(scan.files, limit);
        const std::string indexText = BuildIndexText(entries);
        // Entries lie back to back, so this total equals the end offset of the last entry.
        uint64_t totalBytes = 0;
        for (const PlannedEntry& entry : entries) {
            std::cout << "  " << entry.entryName << " (" << entry.size << " bytes)\n";
            totalBytes += entry.size;
        }
        const std::string summary =
            std::to_string(entries.size()) + " files (" + std::to_string(totalBytes) + " bytes)";
        if (checkOnly) {
            std::cout << "Would pack " << summary << "; nothing written.\n";
            return EXIT_SUCCESS;
        }
        WriteArchive(folder, entries, indexText);
        std::cout << "Packed " << summary << " into " << (folder / "Pack.bin").string() << " and "
                  << (folder / "Pack.json").string() << "\n";
    } catch (const std::exception& error) {
        // Flushing first makes the entry listing appear before the error when both streams go to
        // one terminal.
        std::cout.flush();
        std::cerr << "lorvane-pack: error: " << error.what() << "\n";
        return kExitError;
    }
    return EXIT_SUCCESS;
}
