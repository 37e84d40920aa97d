#include "tftp/serve_dir.h"

#include <cstring>

char g_szServeDir[kMaxPath] = "";
std::mutex g_csServeDir;

bool SetServeDir(const char* path) {
    std::size_t length = std::strlen(path);
    while (length > 0 && path[length - 1] == '/') {
        --length;
    }
    if (length == 0 && path[0] != '/') {
        return false;
    }
    if (length + 1 > kMaxPath - 1) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_csServeDir);
    std::memcpy(g_szServeDir, path, length);
    g_szServeDir[length] = '/';
    g_szServeDir[length + 1] = '\0';
    return true;
}

void CopyServeDir(char* out) {
    std::lock_guard<std::mutex> lock(g_csServeDir);
    std::memcpy(out, g_szServeDir, kMaxPath);
}
