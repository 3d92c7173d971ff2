#pragma once

// The archive reading behind Utility's process-wide index cache, kept apart from that cache so
// each step can be driven on its own (the fuzz targets do). Library-private: not installed.

#include "utility.h"

#include <boost/filesystem/path.hpp>

#include <istream>
#include <string>
#include <vector>

namespace lorvane::detail {

// Parses the first JSON value of the stream as an archive index; whatever follows it is
// ignored. Throws the JSON reader's parse, type or iterator exception on malformed input.
PackEntries ParsePackIndex(std::istream& index);

// The bytes of one located entry of the data file; empty, with one line on standard error, when
// they cannot be read.
std::vector<unsigned char> ReadPackEntry(const boost::filesystem::path& dataPath,
                                         const std::string& entryPath, const PackEntry& entry);

} // namespace lorvane::detail
