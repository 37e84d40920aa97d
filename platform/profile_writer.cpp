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

// Whether `line` sets `key` ("key=value", the key without regard to case or
// the blanks around it).
bool SetsKey(const std::string& line, const char* key) {
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) {
        return false;
    }
    std::string name = line.substr(0, equals);
    std::size_t begin = name.find_first_not_of(" \t");
    std::size_t end = name.find_last_not_of(" \t");
    return begin != std::string::npos &&
           strcasecmp(name.substr(begin, end - begin + 1).c_str(), key) == 0;
}

// The lines of the profile at `target`, without their line ends; none when
// it does not exist yet (its folder is made then).
std::vector<std::string> ReadProfileLines(const std::filesystem::path& target) {
    std::error_code error;
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), error);
    }
    std::vector<std::string> lines;
    std::ifstream in(target, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Puts `content` in place of the file at `path`: written to a temporary file
// first and renamed, so a reader never sees half a file.
bool ReplaceProfile(const char* path, const std::string& content) {
    std::error_code error;
    std::string temporary = std::string(path) + ".tmp" + std::to_string(getpid());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << content;
        if (!file.flush()) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    // std::filesystem replaces an existing file on Windows too, where the C
    // library's rename refuses to.
    std::filesystem::rename(temporary, std::filesystem::path(path), error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

}  // namespace

bool WriteIniSection(const char* path, const char* section,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
    std::ostringstream out;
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
    for (const std::string& line : ReadProfileLines(std::filesystem::path(path))) {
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
    return ReplaceProfile(path, out.str());
}

bool WriteIniString(const char* path, const char* section, const char* key, const char* value) {
    std::ostringstream out;
    bool inSection = false;
    bool written = false;
    auto writeEntry = [&] {
        if (!written) {
            out << key << '=' << value << '\n';
            written = true;
        }
    };
    for (const std::string& line : ReadProfileLines(std::filesystem::path(path))) {
        std::string name;
        if (SectionName(line, &name)) {
            if (inSection) {
                writeEntry();  // the section ends without the key
            }
            inSection = strcasecmp(name.c_str(), section) == 0;
        } else if (inSection && SetsKey(line, key)) {
            writeEntry();  // in place of the first, and no second
            continue;
        }
        out << line << '\n';
    }
    if (inSection) {
        writeEntry();
    } else if (!written) {
        out << '[' << section << "]\n";
        writeEntry();
    }
    return ReplaceProfile(path, out.str());
}
