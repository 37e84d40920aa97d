/*
 * Reads the program's path from the /proc/self/exe link, and for the directory cuts it after the
 * last '/'.
 */
#include "platform/program_path.h"

#include <unistd.h>

#include <cstring>

std::size_t GetProgramPath(char* buf, std::size_t capacity) {
    if (capacity == 0) {
        return 0;
    }
    buf[0] = '\0';
    // readlink does not terminate; a result that fills the buffer may be cut.
    ssize_t length = readlink("/proc/self/exe", buf, capacity);
    // A length equal to capacity may be a cut path and leaves no room for the terminator, so it
    // counts as a failure too.
    if (length <= 0 || static_cast<std::size_t>(length) >= capacity) {
        buf[0] = '\0';
        return 0;
    }
    buf[length] = '\0';
    return static_cast<std::size_t>(length);
}

std::size_t GetProgramDir(char* buf, std::size_t capacity) {
    std::size_t length = GetProgramPath(buf, capacity);
    char* lastSeparator = length ? std::strrchr(buf, '/') : nullptr;
    if (!lastSeparator) {
        if (capacity) {
            buf[0] = '\0';
        }
        return 0;
    }
    // "/opt/x/bin/app" becomes "/opt/x/bin/" and 11 is returned, the separator counted.
    lastSeparator[1] = '\0';
    return static_cast<std::size_t>(lastSeparator + 1 - buf);
}
