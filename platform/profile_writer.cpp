#include "platform/profile_writer.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

// The section name of a "[name]" line, or "" with false for any other line.
bool SectionName(const std::string& line, std::string* name) {
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] != '[') {
        return false;
    }
    std::size_t close = line.find(']', first);
    std::string inner =
        line.substr(first + 1, close == std::string::npos ? std::string::npos : close - first - 1);
    std::size_t begin = inner.find_first_not_of(" \t");
    std::size_t end = inner.find_last_not_of(" \t");
    *name = begin == std::string::npos ? std::string() : inner.substr(begin, end - begin + 1);
    return true;
}

}  // namespace

bool WriteProfileSection(const char* path, const char* section,
                         const std::vector<std::pair<std::string, std::string>>& entries) {
    std::filesystem::path target(path);
    std::error_code error;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), error);
    }

    std::ostringstream out;
    std::ifstream in(target, std::ios::binary);
    std::string line;
    bool skipping = false;
    bool written = false;
    auto writeSection = [&] {
        if (written || entries.empty()) {
            written = true;
            return;
        }
        out << '[' << section << "]\n";
        for (const auto& [key, value] : entries) {
            out << key << '=' << value << '\n';
        }
        written = true;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::string name;
        if (SectionName(line, &name)) {
            skipping = strcasecmp(name.c_str(), section) == 0;
            if (skipping) {
                writeSection();
                continue;
            }
        }
        if (!skipping) {
            out << line << '\n';
        }
    }
    writeSection();

    std::string temporary = std::string(path) + ".tmp" + std::to_string(getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out.str();
        if (!file.flush()) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    // std::filesystem replaces an existing file on Windows too, where the C
    // library's rename refuses to.
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}
