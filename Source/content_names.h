#pragma once

// How a file below a content folder (Textures, Models, Fonts) is named, and the walk that finds
// them: shared by the caches, which load from the folder and from the archive, and lorvane-pack,
// so the three agree byte for byte. Library-private: not installed.

#include <boost/filesystem/path.hpp>

#include <string>
#include <vector>

namespace lorvane::detail {

// "ui/button.png" is "ui/button": the path below the kind's folder, forward slashes, the file's
// extension (from the last dot of its name) dropped.
std::string ContentName(const std::string& relativePath);

// The path of every regular file below `folder`, sub-folders included, relative to it with
// forward slashes, sorted bytewise (so within a folder by file name). Symbolic links to folders
// are not followed; a folder that cannot be listed is left out. Empty when `folder` is none.
std::vector<std::string> ListContentFiles(const boost::filesystem::path& folder);

// True for a name that stays inside the folder it is looked up in: relative, forward slashes,
// no empty, "." or ".." component and no backslash or null character.
bool IsNameInsideFolder(const std::string& name);

} // namespace lorvane::detail
