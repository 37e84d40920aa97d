#include "platform/file_open.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <initializer_list>

namespace {

enum class EFileKind { Regular, Directory, Other };

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool StartsWithWord(const char* text, std::size_t length, const char* szWord) {
    std::size_t i = 0;
    for (; szWord[i] != '\0'; ++i) {
        if (i >= length || Upper(text[i]) != szWord[i]) {
            return false;
        }
    }
    return i == length;
}

// Whether the last component of `path` is one of the names Windows keeps for
// its devices (CON, NUL, COM1, "nul.txt", "CON .txt" ...): such a name opens
// the device, or fails when the device is missing, wherever it stands. The
// part before the first dot counts, without its trailing spaces.
bool NamesDevice(const char* path) {
    const char* name = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/' || *c == ':') {
            name = c + 1;
        }
    }
    std::size_t base = 0;
    while (name[base] != '\0' && name[base] != '.') {
        ++base;
    }
    while (base > 0 && name[base - 1] == ' ') {
        --base;
    }
    for (const char* szDevice : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (StartsWithWord(name, base, szDevice)) {
            return true;
        }
    }
    if (base < 4 || !(StartsWithWord(name, 3, "COM") || StartsWithWord(name, 3, "LPT"))) {
        return false;
    }
    // A digit, or the superscript 1, 2 or 3 that Windows takes as well: one
    // byte of Windows-1252, or two of UTF-8.
    auto isSuperscript = [](char c) {
        unsigned char byte = static_cast<unsigned char>(c);
        return byte == 0xB9 || byte == 0xB2 || byte == 0xB3;
    };
    if (base == 4) {
        return (name[3] >= '0' && name[3] <= '9') || isSuperscript(name[3]);
    }
    return base == 5 && static_cast<unsigned char>(name[3]) == 0xC2 && isSuperscript(name[4]);
}

// Opens `path` in binary mode (text mode would turn CR LF into LF and stop at
// the first byte 0x1A), not inherited by programs the process starts, and
// tells what it is; -1 with errno set when it cannot be opened or looked at.
// Windows opens no directory this way: one fails with EISDIR.
int OpenAndLook(const char* path, EFileKind* kind) {
    int file = _open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (file < 0) {
        int error = errno;
        DWORD attributes = GetFileAttributesA(path);
        if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            error = EISDIR;
        }
        errno = error;
        return -1;
    }
    // The handle says what was opened: a disk file, or a console, a serial
    // port, the null device, a pipe.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file));
    struct _stat64 status {};
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK) {
        *kind = EFileKind::Other;
    } else if (_fstat64(file, &status) != 0) {
        int error = errno;
        _close(file);
        errno = error;
        return -1;
    } else {
        *kind = (status.st_mode & _S_IFMT) == _S_IFREG   ? EFileKind::Regular
                : (status.st_mode & _S_IFMT) == _S_IFDIR ? EFileKind::Directory
                                                         : EFileKind::Other;
    }
    return file;
}

}  // namespace

int OpenFileForReading(const char* path) {
    EFileKind kind = EFileKind::Other;
    int file = OpenAndLook(path, &kind);
    if (file >= 0 && kind == EFileKind::Directory) {
        _close(file);
        errno = EISDIR;
        return -1;
    }
    return file;
}

int OpenRegularFileForReading(const char* path) {
    EFileKind kind = EFileKind::Other;
    int file = OpenAndLook(path, &kind);
    if (file < 0) {
        // A device name is no file even where its device is missing (COM9
        // on a machine without it) or refuses to open (CON without a console).
        if (errno != EISDIR && NamesDevice(path)) {
            errno = EACCES;
            return kNotRegularFile;
        }
        return -1;
    }
    if (kind == EFileKind::Regular) {
        return file;
    }
    _close(file);
    if (kind == EFileKind::Directory) {
        errno = EISDIR;
        return -1;
    }
    errno = EACCES;
    return kNotRegularFile;
}

long ReadFile(int file, void* buffer, unsigned long length) {
    // _read takes an unsigned int; a block is far below its limit.
    unsigned int count = length > INT_MAX ? INT_MAX : static_cast<unsigned int>(length);
    return _read(file, buffer, count);
}

void CloseFile(int file) {
    _close(file);
}

bool CreateEmptyFile(const char* path) {
    int file = _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                     _S_IREAD | _S_IWRITE);
    if (file < 0) {
        return false;
    }
    _close(file);
    return true;
}

long long RegularFileSize(int file) {
    struct _stat64 status {};
    if (_fstat64(file, &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
        return -1;
    }
    return status.st_size;
}

int FolderError(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_ACCESS_DENIED ? EACCES : ENOENT;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 0 : ENOTDIR;
}

bool IsAbsolutePath(const char* path) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    return separator(path[0]) || (((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') &&
                                  path[1] == ':' && separator(path[2]));
}
