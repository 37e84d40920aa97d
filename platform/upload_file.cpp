#include "platform/upload_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

constexpr mode_t kUploadMode = 0644;  // less the umask; never executable

void CloseKeepingErrno(int* descriptor) {
    if (*descriptor >= 0) {
        int error = errno;
        close(*descriptor);
        errno = error;
        *descriptor = -1;
    }
}

// The names this program gives its temporary files, exactly: a leftover is
// never one in another letter case.
bool IsOwnTempName(const char* szName) {
    return std::strncmp(szName, kUploadTempPrefix, sizeof kUploadTempPrefix - 1) == 0;
}

// Tells the keeper of the running uploads, once, that the file has closed.
void ReportClosed(CUploadFile* upload) {
    if (auto onClose = upload->m_pOnClose) {
        upload->m_pOnClose = nullptr;
        int error = errno;
        onClose(upload);
        errno = error;
    }
}

// Opens the folder `szFolder` (relative, may be empty) below `base`, so that
// neither "..", an absolute link nor any link that leads out of `base` is
// followed. openat2 with RESOLVE_BENEATH where the kernel has it; else one
// component at a time, following no link at all.
int OpenFolderBeneath(int base, const char* szFolder) {
    const char* path = szFolder[0] == '\0' ? "." : szFolder;
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long opened = syscall(SYS_openat2, base, path, &how, sizeof how);
    if (opened >= 0 || errno != ENOSYS) {
        return static_cast<int>(opened);
    }
    int current = dup(base);
    if (current < 0) {
        return -1;
    }
    char component[kMaxPath];
    for (const char* cursor = szFolder; *cursor != '\0';) {
        const char* separator = std::strchr(cursor, '/');
        std::size_t length =
            separator ? static_cast<std::size_t>(separator - cursor) : std::strlen(cursor);
        if (length >= sizeof component) {
            CloseKeepingErrno(&current);
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(component, cursor, length);
        component[length] = '\0';
        cursor += length + (separator ? 1 : 0);
        if (length == 0) {
            continue;
        }
        int next = openat(current, component, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        CloseKeepingErrno(&current);
        if (next < 0) {
            return -1;
        }
        current = next;
    }
    return current;
}

// A name for a named temporary file that no other upload of this process
// (or of an earlier one) is using.
void MakeTempName(char (&szTemp)[64]) {
    static std::atomic<unsigned> s_counter{0};
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::snprintf(szTemp, sizeof szTemp, "%s%d-%u-%ld", kUploadTempPrefix,
                  static_cast<int>(getpid()), s_counter.fetch_add(1),
                  static_cast<long>(now.tv_nsec));
}

// Whether `error` from O_TMPFILE says the file system cannot make a file
// without a name (rather than that this folder may not be written).
bool NoUnnamedFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// Removes leftovers in the folder `dir` (closed here), `depth` levels deep.
int RemoveLeftoversIn(int dir, int depth) {
    DIR* listing = fdopendir(dir);
    if (!listing) {
        close(dir);
        return 0;
    }
    int removed = 0;
    while (dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        struct stat status {};
        if (fstatat(dirfd(listing), name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(status.st_mode) && IsOwnTempName(name)) {
            if (unlinkat(dirfd(listing), name, 0) == 0) {
                ++removed;
            }
        } else if (S_ISDIR(status.st_mode) && depth > 0) {
            int sub = openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                removed += RemoveLeftoversIn(sub, depth - 1);
            }
        }
    }
    closedir(listing);
    return removed;
}

// Whether the folder open as `dir` is `target` or lies beneath it: the folder
// and each of its parents in turn, up to the root, compared by device and
// inode. Links were resolved when `dir` was opened, so no spelling of a path
// (a link, "./", "..") can hide where it is. True too when a parent cannot be
// looked at: the answer must never let a file into the program's folder.
bool IsWithin(int dir, const struct stat& target) {
    int current = openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (current < 0) {
        return true;
    }
    struct stat status {};
    bool within = true;
    // Deeper than any real tree: a loop in a broken file system ends here.
    for (int depth = 0; depth < 4096; ++depth) {
        if (fstat(current, &status) != 0) {
            break;
        }
        if (status.st_dev == target.st_dev && status.st_ino == target.st_ino) {
            break;
        }
        int parent = openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (parent < 0) {
            break;
        }
        struct stat parentStatus {};
        if (fstat(parent, &parentStatus) != 0) {
            close(parent);
            break;
        }
        close(current);
        current = parent;
        if (parentStatus.st_dev == status.st_dev && parentStatus.st_ino == status.st_ino) {
            within = false;  // the root, and the target was not met
            break;
        }
    }
    CloseKeepingErrno(&current);
    return within;
}

// The program's own folder, looked up once. False when it cannot be found.
bool ProgramFolderStatus(struct stat* out) {
    static struct stat s_status {};
    static const bool s_bKnown = [] {
        char szDir[kMaxPath];
        return GetProgramDir(szDir, sizeof szDir) > 0 && stat(szDir, &s_status) == 0;
    }();
    *out = s_status;
    return s_bKnown;
}

// Whether the folder open as `dir` is the program's folder or lies beneath
// it; true when the program's folder cannot be found.
bool IsInProgramTree(int dir) {
    struct stat program {};
    return !ProgramFolderStatus(&program) || IsWithin(dir, program);
}

// Whether the folder of the upload lacks RENAME_NOREPLACE, after a rename
// with it failed with EINVAL, which an invalid name gives as well (vfat
// refuses "a?b" so). The probe renames the temporary file to a second
// temporary name, which every file system takes: EINVAL again means the flag
// is what it lacks. When the probe's rename goes through, the upload's
// temporary file has the new name; errno is EINVAL on return either way.
bool LacksNoReplace(CUploadFile* upload) {
    char szProbe[64];
    MakeTempName(szProbe);
    bool bLacks = false;
    if (renameat2(upload->m_dir, upload->m_szTemp, upload->m_dir, szProbe, RENAME_NOREPLACE) == 0) {
        std::memcpy(upload->m_szTemp, szProbe, sizeof szProbe);
    } else {
        bLacks = errno == EINVAL;
    }
    errno = EINVAL;
    return bLacks;
}

}  // namespace

bool IsInProgramFolder(const char* szFolder) {
    int dir = open(szFolder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return false;  // nothing can be stored there either
    }
    bool within = IsInProgramTree(dir);
    close(dir);
    return within;
}

EUploadStart BeginUpload(const char* szServeDir, const char* szName, CUploadFile* upload) {
    *upload = CUploadFile{};
    const char* leaf = std::strrchr(szName, '/');
    leaf = leaf ? leaf + 1 : szName;
    std::size_t folderLength = static_cast<std::size_t>(leaf - szName);
    if (leaf[0] == '\0' || std::strlen(leaf) >= sizeof upload->m_szLeaf ||
        folderLength >= kMaxPath) {
        errno = leaf[0] == '\0' ? EISDIR : ENAMETOOLONG;
        return EUploadStart::Failed;
    }
    char szFolder[kMaxPath];
    std::memcpy(szFolder, szName, folderLength);
    szFolder[folderLength] = '\0';
    std::snprintf(upload->m_szLeaf, sizeof upload->m_szLeaf, "%s", leaf);

    int served = open(szServeDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (served < 0) {
        return EUploadStart::Failed;
    }
    upload->m_dir = OpenFolderBeneath(served, szFolder);
    CloseKeepingErrno(&served);
    if (upload->m_dir < 0) {
        return EUploadStart::Failed;
    }
    // The program loads its language library, its settings and Qt's
    // plugins from its own folder and the folders beneath it: nothing a
    // device sends may land there.
    if (IsInProgramTree(upload->m_dir)) {
        AbandonUpload(upload);
        return EUploadStart::ProgramFolder;
    }
    struct stat status {};
    if (fstatat(upload->m_dir, upload->m_szLeaf, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        AbandonUpload(upload);
        return EUploadStart::Exists;
    }
    if (errno != ENOENT) {
        AbandonUpload(upload);
        return EUploadStart::Failed;
    }
    upload->m_file = openat(upload->m_dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kUploadMode);
    if (upload->m_file >= 0) {
        return EUploadStart::Ready;
    }
    if (!NoUnnamedFiles(errno)) {
        AbandonUpload(upload);
        return EUploadStart::Failed;
    }
    // No file without a name here (vfat, some network and FUSE file systems):
    // a named one that requests cannot reach.
    MakeTempName(upload->m_szTemp);
    upload->m_file = openat(upload->m_dir, upload->m_szTemp,
                            O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, kUploadMode);
    if (upload->m_file < 0) {
        // A folder that may not be written is refused as such; anything else
        // means this file system takes no temporary file either.
        bool bNotAllowed = errno == EACCES || errno == EPERM || errno == EROFS;
        upload->m_szTemp[0] = '\0';
        AbandonUpload(upload);
        return bNotAllowed ? EUploadStart::Failed : EUploadStart::NoTemp;
    }
    upload->m_bNamed = true;
    return EUploadStart::Ready;
}

bool WriteUpload(CUploadFile* upload, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        ssize_t written = write(upload->m_file, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool IsDiskFull(int error) {
    return error == ENOSPC || error == EDQUOT;
}

int64_t UploadFreeSpace(const CUploadFile& upload) {
    struct statvfs system {};
    if (fstatvfs(upload.m_dir, &system) != 0) {
        return -1;
    }
    return static_cast<int64_t>(system.f_bavail) * static_cast<int64_t>(system.f_frsize);
}

EUploadCommit CommitUpload(CUploadFile* upload) {
    if (fsync(upload->m_file) != 0) {
        AbandonUpload(upload);
        return EUploadCommit::Failed;
    }
    int result = -1;
    if (!upload->m_bNamed) {
        // The unnamed file gets its name through its /proc link: this works
        // without privileges, where AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH.
        // linkat never replaces what is there.
        char szLink[64];
        std::snprintf(szLink, sizeof szLink, "/proc/self/fd/%d", upload->m_file);
        result = linkat(AT_FDCWD, szLink, upload->m_dir, upload->m_szLeaf, AT_SYMLINK_FOLLOW);
        if (result != 0 && errno == ENOENT) {
            // No /proc: the privileged way, where the process has it.
            result = linkat(upload->m_file, "", upload->m_dir, upload->m_szLeaf, AT_EMPTY_PATH);
        }
    } else {
        result = renameat2(upload->m_dir, upload->m_szTemp, upload->m_dir, upload->m_szLeaf,
                           RENAME_NOREPLACE);
        if (result != 0 && (errno == ENOSYS || (errno == EINVAL && LacksNoReplace(upload)))) {
            // The file system has no RENAME_NOREPLACE: a hard link refuses to
            // replace as well; the temporary name goes once it is made.
            result = linkat(upload->m_dir, upload->m_szTemp, upload->m_dir, upload->m_szLeaf, 0);
        }
        if (result == 0) {
            // Renamed, or linked: either way the temporary name is no more needed.
            unlinkat(upload->m_dir, upload->m_szTemp, 0);
            upload->m_szTemp[0] = '\0';
        }
    }
    if (result != 0) {
        bool bExists = errno == EEXIST;
        AbandonUpload(upload);
        return bExists ? EUploadCommit::Exists : EUploadCommit::Failed;
    }
    // The name itself must reach the disk too. A folder that cannot be
    // synced (some file systems refuse it) still holds the complete file.
    fsync(upload->m_dir);
    CloseKeepingErrno(&upload->m_file);
    CloseKeepingErrno(&upload->m_dir);
    ReportClosed(upload);
    return EUploadCommit::Stored;
}

void AbandonUpload(CUploadFile* upload) {
    int error = errno;
    if (upload->m_szTemp[0] != '\0' && upload->m_dir >= 0) {
        unlinkat(upload->m_dir, upload->m_szTemp, 0);
        upload->m_szTemp[0] = '\0';
    }
    CloseKeepingErrno(&upload->m_file);
    CloseKeepingErrno(&upload->m_dir);
    errno = error;
    ReportClosed(upload);
}

bool IsUploadTempFile(int /*file*/) {
    return false;
}

int RemoveUploadLeftovers(const char* szServeDir) {
    int served = open(szServeDir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (served < 0) {
        return 0;
    }
    return RemoveLeftoversIn(served, 16);
}
