#include "notify/image_presence.h"

#include <cstring>

#include "platform/file_open.h"
#include "platform/program_path.h"

bool BuildImagePath(const char* directory, char* path, std::size_t capacity) {
    if (capacity == 0) {
        return false;
    }
    path[0] = '\0';
    std::size_t directoryLength = std::strlen(directory);
    std::size_t nameLength = sizeof kImageFileName - 1;
    if (directoryLength == 0 || directoryLength + nameLength + 1 > capacity) {
        return false;
    }
    std::memcpy(path, directory, directoryLength);
    std::memcpy(path + directoryLength, kImageFileName, nameLength + 1);
    return true;
}

bool FileOpensForReading(const char* path) {
    int file = OpenFileForReading(path);
    if (file < 0) {
        return false;
    }
    CloseFile(file);
    return true;
}

bool IsImagePresent() {
    char directory[kMaxPath];
    char path[kMaxPath];
    if (GetProgramDir(directory, sizeof directory) == 0 ||
        !BuildImagePath(directory, path, sizeof path)) {
        return false;
    }
    return FileOpensForReading(path);
}
