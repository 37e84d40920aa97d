#include "tftp/serve_dir.h"

#include <cstring>
#include <mutex>

namespace {

// The served directory, with its trailing separator.
char g_szServeDir[kMaxPath] = "";
// Held only for the copy in or out of g_szServeDir, never while waiting on
// another thread, so the user-interface thread may take it.
std::mutex g_csServeDir;

}  // namespace

bool SetServeDir(const char* path) {
    std::size_t length = std::strlen(path);
    while (length > 0 && IsPathSeparator(path[length - 1])) {
        --length;
    }
    if (length == 0 && !IsPathSeparator(path[0])) {
        return false;
    }
    if (length + 1 > kMaxPath - 1) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_csServeDir);
    std::memcpy(g_szServeDir, path, length);
    g_szServeDir[length] = kPathSeparator;
    g_szServeDir[length + 1] = '\0';
    return true;
}

void CopyServeDir(std::span<char, kMaxPath> out) {
    std::lock_guard<std::mutex> lock(g_csServeDir);
    std::memcpy(out.data(), g_szServeDir, out.size());
}
