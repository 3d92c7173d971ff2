#include "content_names.h"

#include <boost/filesystem.hpp>

#include <algorithm>

namespace lorvane::detail {

namespace fs = boost::filesystem;

std::string ContentName(const std::string& relativePath) {
    const size_t slash = relativePath.rfind('/');
    const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = relativePath.rfind('.');
    // A dot in a folder's name is no extension; a file named ".png" has the name "" there.
    if (dot == std::string::npos || dot < fileStart) {
        return relativePath;
    }
    return relativePath.substr(0, dot);
}

std::vector<std::string> ListContentFiles(const fs::path& folder) {
    std::vector<std::string> files;
    boost::system::error_code error;
    if (!fs::is_directory(folder, error)) {
        return files;
    }
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied,
                                        error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        // is_regular_file follows a link to a file, as a direct listing did; a link to a folder
        // is not descended into, so no loop can form.
        if (!fs::is_regular_file(it->path(), error)) {
            error.clear();
            continue;
        }
        files.push_back(it->path().lexically_relative(folder).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool IsNameInsideFolder(const std::string& name) {
    if (name.empty() || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return false;
    }
    size_t start = 0;
    while (true) {
        const size_t slash = name.find('/', start);
        const std::string component =
            name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (component.empty() || component == "." || component == "..") {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

} // namespace lorvane::detail
