#include "notify/image_presence.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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
    // Non-blocking, so that a FIFO by that name cannot stall the listener until
    // some writer opens it; a regular file opens the same either way.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool isFile = fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode);
    close(fd);
    return isFile;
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
