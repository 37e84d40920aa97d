/*
 * Windows versions of the program-path helpers: the path comes from GetModuleFileNameA, and the
 * directory is that path cut after its last backslash.
 */
#include "platform/program_path.h"

#include <windows.h>

#include <cstring>

std::size_t GetProgramPath(char* buf, std::size_t capacity) {
    if (capacity == 0) {
        return 0;
    }
    buf[0] = '\0';
    // The room is never more than kMaxPath: a capacity of 1024 still gives a room of 260.
    DWORD room = capacity > kMaxPath ? static_cast<DWORD>(kMaxPath) : static_cast<DWORD>(capacity);
    // A path that does not fit comes back cut, with the length of the room.
    DWORD length = GetModuleFileNameA(nullptr, buf, room);
    if (length == 0 || length >= room) {
        buf[0] = '\0';
        return 0;
    }
    buf[length] = '\0';
    return length;
}

std::size_t GetProgramDir(char* buf, std::size_t capacity) {
    std::size_t length = GetProgramPath(buf, capacity);
    char* lastSeparator = length ? std::strrchr(buf, kPathSeparator) : nullptr;
    if (!lastSeparator) {
        if (capacity) {
            buf[0] = '\0';
        }
        return 0;
    }
    lastSeparator[1] = '\0';
    return static_cast<std::size_t>(lastSeparator + 1 - buf);
}
