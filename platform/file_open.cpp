#include "platform/file_open.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace {

enum class EFileKind { Regular, Directory, Other };

// Opens `path` without waiting and tells what it is; -1 with errno set when
// it cannot be opened or looked at.
int OpenAndLook(const char* path, EFileKind* kind) {
    int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return -1;
    }
    struct stat status {};
    if (fstat(file, &status) != 0) {
        int error = errno;
        close(file);
        errno = error;
        return -1;
    }
    *kind = S_ISREG(status.st_mode)   ? EFileKind::Regular
            : S_ISDIR(status.st_mode) ? EFileKind::Directory
                                      : EFileKind::Other;
    return file;
}

// True for a file of one of the kernel's own file systems (/proc, /sys and
// their kin). Their "regular files" are the kernel's live state, such as a
// process's environment or a device's settings, never an image to hand out.
bool OnKernelFileSystem(int file) {
    struct statfs system {};
    if (fstatfs(file, &system) != 0) {
        return true;  // what cannot be looked at is not handed out
    }
    switch (static_cast<unsigned long>(system.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case EFIVARFS_MAGIC:
        case BPF_FS_MAGIC:
            return true;
        default:
            return false;
    }
}

}  // namespace

int OpenFileForReading(const char* path) {
    EFileKind kind = EFileKind::Other;
    int file = OpenAndLook(path, &kind);
    if (file >= 0 && kind == EFileKind::Directory) {
        close(file);
        errno = EISDIR;
        return -1;
    }
    return file;
}

int OpenRegularFileForReading(const char* path) {
    EFileKind kind = EFileKind::Other;
    int file = OpenAndLook(path, &kind);
    if (file < 0) {
        // A socket, or a device without its driver, cannot even be opened;
        // a regular file never fails this way.
        if (errno == ENXIO) {
            errno = EACCES;
            return kNotRegularFile;
        }
        return -1;
    }
    if (kind == EFileKind::Regular && !OnKernelFileSystem(file)) {
        return file;
    }
    close(file);
    if (kind == EFileKind::Directory) {
        errno = EISDIR;
        return -1;
    }
    errno = EACCES;
    return kNotRegularFile;
}

long ReadFile(int file, void* buffer, unsigned long length) {
    for (;;) {
        ssize_t got = read(file, buffer, length);
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

void CloseFile(int file) {
    close(file);
}

bool CreateEmptyFile(const char* path) {
    int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) {
        return false;
    }
    close(file);
    return true;
}

long long RegularFileSize(int file) {
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    return status.st_size;
}

int FolderError(const char* path) {
    struct stat status {};
    if (stat(path, &status) != 0) {
        return errno;
    }
    return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
}

bool IsAbsolutePath(const char* path) {
    return path[0] == '/';
}
