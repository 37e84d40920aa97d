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

namespace {

// The image's path beside the program, "" when it cannot be built. The
// program's own path does not change while it runs, so it is read once
// rather than for every request.
const char* ImagePath() {
    static char s_path[kMaxPath] = "";
    static const bool s_bBuilt = [] {
        char directory[kMaxPath];
        return GetProgramDir(directory, sizeof directory) != 0 &&
               BuildImagePath(directory, s_path, sizeof s_path);
    }();
    return s_bBuilt ? s_path : "";
}

}  // namespace

bool IsImagePresent() {
    const char* path = ImagePath();
    // Whether the file is there is asked anew every time: it may come and go.
    return path[0] != '\0' && FileOpensForReading(path);
}
