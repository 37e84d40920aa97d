#include "log/log_file_path.h"

#include <cstdio>
#include <cstring>

#include "platform/program_path.h"

bool MakeLogFilePath(const char* programPath, char* out, std::size_t capacity) {
    if (capacity == 0) {
        return false;
    }
    out[0] = '\0';
    if (!programPath || programPath[0] == '\0') {
        return false;
    }
    // The file name follows the last separator of the system's paths.
    const char* fileName = programPath;
    for (const char* c = programPath; *c != '\0'; ++c) {
        if (IsPathSeparator(*c)) {
            fileName = c + 1;
        }
    }
    const char* lastDot = std::strrchr(fileName, '.');
    // Keep the stem with its '.', or the whole path when the name has none.
    std::size_t stemLength =
        lastDot ? static_cast<std::size_t>(lastDot + 1 - programPath) : std::strlen(programPath);
    int written = std::snprintf(out, capacity, "%.*s%s", static_cast<int>(stemLength), programPath,
                                lastDot ? "log" : ".log");
    if (written < 0 || static_cast<std::size_t>(written) >= capacity) {
        out[0] = '\0';
        return false;
    }
    return true;
}
