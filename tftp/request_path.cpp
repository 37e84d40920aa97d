#include "tftp/request_path.h"

#include <cstring>

#include "platform/upload_file.h"
#include "platform/windows_names.h"

namespace {

bool LeavesServedDir(const char* szName) {
    if (szName[0] == '/') {
        return true;
    }
    for (const char* component = szName;;) {
        const char* separator = std::strchr(component, '/');
        std::size_t length =
            separator ? static_cast<std::size_t>(separator - component) : std::strlen(component);
        if (length == 2 && component[0] == '.' && component[1] == '.') {
            return true;
        }
        if (!separator) {
            return false;
        }
        component = separator + 1;
    }
}

}  // namespace

ERequestPath BuildRequestPath(const char* szServeDir, const char* szName,
                              std::span<char, kFullPathCapacity> path) {
    std::size_t dirLength = strnlen(szServeDir, kMaxPath - 1);
    std::size_t nameLength = strnlen(szName, path.size() - 1 - dirLength);
    std::memcpy(path.data(), szServeDir, dirLength);
    std::memcpy(path.data() + dirLength, szName, nameLength);
    path[dirLength + nameLength] = '\0';
    if (LeavesServedDir(szName)) {
        return ERequestPath::Outside;
    }
    // Windows also separates components with backslashes, knows drive
    // letters, data streams, device names and wildcards, and strips trailing
    // dots and spaces.
    if (kWindowsNameRules && IsUnsafeWindowsName(szName)) {
        return ERequestPath::Outside;
    }
    // Without a served directory the name would be taken relative to wherever
    // the process stands; refuse it like a path that cannot be built.
    if (dirLength == 0 || dirLength + nameLength > kMaxPath - 1) {
        return ERequestPath::TooLong;
    }
    return ERequestPath::Inside;
}

bool NamesUploadTemp(const char* szName) {
    for (const char* component = szName;;) {
        if (StartsWithUploadTempPrefix(component)) {
            return true;
        }
        const char* separator = std::strpbrk(component, kWindowsNameRules ? "/\\" : "/");
        if (!separator) {
            return false;
        }
        component = separator + 1;
    }
}
