/*
 * Normalises and splits the framework's narrow-encoded paths, using the platform's separator test.
 */
#include "app/framework/path_names.h"

#include <filesystem>
#include <system_error>

#include "platform/program_path.h"

std::string AbsoluteCleanPath(const std::string& path) {
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path, error);
    // When the working folder cannot be read, the input comes back unchanged.
    if (error) {
        return path;
    }
    std::string clean = full.lexically_normal().string();
    std::string root = full.root_path().string();
    // "/tmp/a/" becomes "/tmp/a", while the root "/" keeps its slash because clean never gets
    // shorter than root.
    while (clean.size() > root.size() && IsPathSeparator(clean.back())) {
        clean.pop_back();
    }
    return clean;
}

std::string FileNameOf(const std::string& path) {
    // Scanning from the end, "/tmp/a.txt" gives "a.txt"; a path without a separator is returned
    // whole, and one ending in a separator gives "".
    for (std::size_t i = path.size(); i > 0; --i) {
        if (IsPathSeparator(path[i - 1])) {
            return path.substr(i);
        }
    }
    return path;
}
