#pragma once

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace lorvane::pack {

// The index stores offsets and sizes as signed 32-bit integers.
constexpr uint64_t kLargestIndexValue = 2147483647;

// One file to archive under its entry name ("Textures/brick.png").
struct PackSource {
    std::string entryName;
    boost::filesystem::path path;
    uint64_t size = 0;
};

// What a content folder yields: the files the engine would load, sorted by entry name, and
// one line per file it would not (ready to print, without a prefix).
struct ContentScan {
    std::vector<PackSource> files;
    std::vector<std::string> warnings;
};

// Walks Textures, Models, Fonts and Shaders/<Material> of the content folder the way the engine's
// loaders do. Throws std::runtime_error when the folder is missing and
// boost::filesystem::filesystem_error when a folder cannot be listed.
ContentScan ScanContentFolder(const boost::filesystem::path& contentFolder);

struct PlannedEntry {
    std::string entryName;
    boost::filesystem::path path;
    uint64_t offset = 0;
    uint64_t size = 0;
};

// Places the files one after another, in the given order. Throws std::runtime_error when an
// offset or a size would exceed `limit` (at most kLargestIndexValue).
std::vector<PlannedEntry> LayOutArchive(const std::vector<PackSource>& files, uint64_t limit);

// The Pack.json text for a layout.
std::string BuildIndexText(const std::vector<PlannedEntry>& entries);

} // namespace lorvane::pack
