#include "platform/file_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OpenFileForReading(const char* path) {
    int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        // A socket, or a device without its driver, cannot even be opened;
        // a regular file never fails this way.
        if (errno == ENXIO) {
            errno = EACCES;
            return kNotRegularFile;
        }
        return -1;
    }
    struct stat status {};
    if (fstat(file, &status) != 0) {
        int error = errno;
        close(file);
        errno = error;
        return -1;
    }
    if (S_ISREG(status.st_mode)) {
        return file;
    }
    close(file);
    if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return -1;
    }
    errno = EACCES;
    return kNotRegularFile;
}
