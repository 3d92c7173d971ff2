#pragma once

#include "pack_plan.h"

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

namespace lorvane::pack {

// Writes Pack.bin and Pack.json into `folder`. Both are written under temporary names first;
// the old index is removed before the new data file takes its place, so at every moment the
// folder holds either a matching pair or no index at all. Throws std::runtime_error naming
// the file on any failure, including a source file whose size changed since it was planned.
void WriteArchive(const boost::filesystem::path& folder, const std::vector<PlannedEntry>& entries,
                  const std::string& indexText);

} // namespace lorvane::pack
