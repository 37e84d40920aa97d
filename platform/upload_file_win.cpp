#include "platform/upload_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Windows has no file without a name that can be given one later: every
// upload goes into a named temporary file whose name requests refuse, and
// MoveFileEx without MOVEFILE_REPLACE_EXISTING gives it its name, which fails
// rather than replace a file that is there.

namespace {

void SetErrnoFrom(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            errno = ENOENT;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            errno = EACCES;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        case ERROR_FILENAME_EXCED_RANGE:
            errno = ENAMETOOLONG;
            break;
        default:
            errno = EIO;
            break;
    }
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

// The last component of `szPath` ('\\' or '/' before it).
const char* LeafOf(const char* szPath) {
    const char* leaf = szPath;
    for (const char* c = szPath; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/') {
            leaf = c + 1;
        }
    }
    return leaf;
}

// Whether the long name of what `szPath` names (an 8.3 short alias such as
// "LANFEE~1" made long) is a temporary file's.
bool LongNameIsTemp(const char* szPath) {
    char szLong[kMaxPath + 8];
    DWORD length = GetLongPathNameA(szPath, szLong, sizeof szLong);
    return length > 0 && length < sizeof szLong && StartsWithUploadTempPrefix(LeafOf(szLong));
}

// Appends `szPart` to `szPath` (of kMaxPath bytes); false when it does not fit.
bool Append(char* szPath, const char* szPart) {
    std::size_t length = std::strlen(szPath);
    std::size_t partLength = std::strlen(szPart);
    if (length + partLength >= kMaxPath) {
        return false;
    }
    std::memcpy(szPath + length, szPart, partLength + 1);
    return true;
}

// Walks the folders of `szFolder` (relative, '/' or '\\' between them) below
// `szServeDir` into `szPath`: each must be a folder and none a link or
// junction, so that nothing leads out of the served folder.
bool ResolveFolder(const char* szServeDir, const char* szFolder, char (&szPath)[kMaxPath]) {
    szPath[0] = '\0';
    if (!Append(szPath, szServeDir)) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::size_t length = std::strlen(szPath);
    if (length > 0 && szPath[length - 1] != '\\' && szPath[length - 1] != '/' &&
        !Append(szPath, "\\")) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (const char* cursor = szFolder; *cursor != '\0';) {
        std::size_t part = std::strcspn(cursor, "/\\");
        char component[kMaxPath];
        if (part >= sizeof component) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(component, cursor, part);
        component[part] = '\0';
        cursor += part + (cursor[part] != '\0' ? 1 : 0);
        if (part == 0) {
            continue;
        }
        if (!Append(szPath, component) || !Append(szPath, "\\")) {
            errno = ENAMETOOLONG;
            return false;
        }
        DWORD attributes = GetFileAttributesA(szPath);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            SetErrnoFrom(GetLastError());
            return false;
        }
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            errno = EACCES;  // a link or junction: not followed
            return false;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            errno = ENOTDIR;
            return false;
        }
    }
    return true;
}

void MakeTempName(char (&szTemp)[64]) {
    static std::atomic<unsigned> s_counter{0};
    std::snprintf(szTemp, sizeof szTemp, "%s%lu-%u-%lu", kUploadTempPrefix,
                  static_cast<unsigned long>(GetCurrentProcessId()), s_counter.fetch_add(1),
                  static_cast<unsigned long>(GetTickCount()));
}

bool PathOf(const CUploadFile& upload, const char* szName, char (&szPath)[kMaxPath]) {
    szPath[0] = '\0';
    return Append(szPath, upload.m_szFolder) && Append(szPath, szName);
}

int RemoveLeftoversIn(const char* szFolder, int depth) {
    char szPattern[kMaxPath] = "";
    if (!Append(szPattern, szFolder) || !Append(szPattern, "*")) {
        return 0;
    }
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(szPattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return 0;
    }
    int removed = 0;
    do {
        const char* name = found.cFileName;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            continue;
        }
        char szPath[kMaxPath] = "";
        if (!Append(szPath, szFolder) || !Append(szPath, name)) {
            continue;
        }
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            if (depth > 0 && Append(szPath, "\\")) {
                removed += RemoveLeftoversIn(szPath, depth - 1);
            }
        } else if (std::strncmp(name, kUploadTempPrefix, sizeof kUploadTempPrefix - 1) == 0 &&
                   DeleteFileA(szPath)) {
            ++removed;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return removed;
}

// A folder's identity: its volume and file ID.
struct CFolderId {
    DWORD m_volume = 0;
    DWORD m_high = 0;
    DWORD m_low = 0;
    bool operator==(const CFolderId&) const = default;
};

HANDLE OpenFolder(const char* szFolder) {
    return CreateFileA(szFolder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool IdOf(HANDLE folder, CFolderId* id) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(folder, &information)) {
        return false;
    }
    *id = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
    return true;
}

bool FolderId(const char* szFolder, CFolderId* id) {
    HANDLE folder = OpenFolder(szFolder);
    if (folder == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool bKnown = IdOf(folder, id);
    CloseHandle(folder);
    return bKnown;
}

// The program's own folder, looked up once. False when it cannot be found.
bool ProgramFolderId(CFolderId* out) {
    static CFolderId s_id;
    static const bool s_bKnown = [] {
        char szDir[kMaxPath];
        return GetProgramDir(szDir, sizeof szDir) > 0 && FolderId(szDir, &s_id);
    }();
    *out = s_id;
    return s_bKnown;
}

// Whether the folder `szFolder` is the program's folder or lies beneath it:
// the folder's real path (links and junctions resolved by the system) and
// each folder above it, compared by volume and file ID. True too when that
// cannot be told: the answer must never let a file into the program's folder.
bool IsInProgramTree(const char* szFolder) {
    CFolderId program;
    if (!ProgramFolderId(&program)) {
        return true;
    }
    HANDLE folder = OpenFolder(szFolder);
    if (folder == INVALID_HANDLE_VALUE) {
        return true;
    }
    char szReal[kMaxPath + 8];
    DWORD length = GetFinalPathNameByHandleA(folder, szReal, sizeof szReal, FILE_NAME_NORMALIZED);
    CloseHandle(folder);
    if (length == 0 || length >= sizeof szReal) {
        return true;
    }
    for (bool bFirst = true;; bFirst = false) {
        CFolderId id;
        if (!FolderId(szReal, &id)) {
            // Above the folder, one that cannot be opened (a network share's
            // server part) ends the walk: no program runs from there.
            return bFirst;
        }
        if (id == program) {
            return true;
        }
        // Up one folder: cut the last component, keep the root's separator.
        std::size_t end = std::strlen(szReal);
        while (end > 0 && (szReal[end - 1] == '\\' || szReal[end - 1] == '/')) {
            --end;
        }
        std::size_t cut = end;
        while (cut > 0 && szReal[cut - 1] != '\\' && szReal[cut - 1] != '/') {
            --cut;
        }
        // Only "C:" or the "\\?\" prefix is left: the root was the last
        // folder looked at.
        if (cut < 2 || szReal[cut - 2] == '?') {
            return false;
        }
        szReal[cut] = '\0';
    }
}

}  // namespace

bool IsInProgramFolder(const char* szFolder) {
    if (GetFileAttributesA(szFolder) == INVALID_FILE_ATTRIBUTES) {
        return false;  // nothing can be stored there either
    }
    return IsInProgramTree(szFolder);
}

EUploadStart BeginUpload(const char* szServeDir, const char* szName, CUploadFile* upload) {
    *upload = CUploadFile{};
    const char* leaf = szName;
    for (const char* c = szName; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\') {
            leaf = c + 1;
        }
    }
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
    if (!ResolveFolder(szServeDir, szFolder, upload->m_szFolder)) {
        return EUploadStart::Failed;
    }
    // The program loads its language library, its settings and Qt's
    // plugins from its own folder and the folders beneath it, and the system
    // looks there first for libraries by name: nothing a device sends may
    // land there.
    if (IsInProgramTree(upload->m_szFolder)) {
        return EUploadStart::ProgramFolder;
    }
    char szPath[kMaxPath];
    if (!PathOf(*upload, upload->m_szLeaf, szPath)) {
        errno = ENAMETOOLONG;
        return EUploadStart::Failed;
    }
    if (GetFileAttributesA(szPath) != INVALID_FILE_ATTRIBUTES) {
        // A leftover's short alias is no name a device may know of.
        if (LongNameIsTemp(szPath)) {
            errno = EACCES;
            return EUploadStart::Failed;
        }
        return EUploadStart::Exists;
    }
    DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
        SetErrnoFrom(error);
        return EUploadStart::Failed;
    }
    MakeTempName(upload->m_szTemp);
    if (!PathOf(*upload, upload->m_szTemp, szPath)) {
        upload->m_szTemp[0] = '\0';
        errno = ENAMETOOLONG;
        return EUploadStart::NoTemp;
    }
    HANDLE file =
        CreateFileA(szPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        upload->m_szTemp[0] = '\0';
        SetErrnoFrom(error);
        return error == ERROR_ACCESS_DENIED ? EUploadStart::Failed : EUploadStart::NoTemp;
    }
    upload->m_file = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY | _O_WRONLY);
    if (upload->m_file < 0) {
        CloseHandle(file);
        DeleteFileA(szPath);
        upload->m_szTemp[0] = '\0';
        errno = EMFILE;
        return EUploadStart::Failed;
    }
    upload->m_bNamed = true;
    return EUploadStart::Ready;
}

bool WriteUpload(CUploadFile* upload, const void* data, std::size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        unsigned piece = length > (1u << 30) ? (1u << 30) : static_cast<unsigned>(length);
        int written = _write(upload->m_file, bytes, piece);
        if (written < 0) {
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

bool IsDiskFull(int error) {
    return error == ENOSPC;
}

int64_t UploadFreeSpace(const CUploadFile& upload) {
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExA(upload.m_szFolder, &available, nullptr, nullptr)) {
        return -1;
    }
    return static_cast<int64_t>(available.QuadPart);
}

EUploadCommit CommitUpload(CUploadFile* upload) {
    if (_commit(upload->m_file) != 0) {
        AbandonUpload(upload);
        return EUploadCommit::Failed;
    }
    _close(upload->m_file);
    upload->m_file = -1;
    char szTemp[kMaxPath];
    char szFinal[kMaxPath];
    if (!PathOf(*upload, upload->m_szTemp, szTemp) || !PathOf(*upload, upload->m_szLeaf, szFinal)) {
        AbandonUpload(upload);
        errno = ENAMETOOLONG;
        return EUploadCommit::Failed;
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (!MoveFileExA(szTemp, szFinal, MOVEFILE_WRITE_THROUGH)) {
        DWORD error = GetLastError();
        AbandonUpload(upload);
        SetErrnoFrom(error);
        return errno == EEXIST ? EUploadCommit::Exists : EUploadCommit::Failed;
    }
    upload->m_szTemp[0] = '\0';
    ReportClosed(upload);
    return EUploadCommit::Stored;
}

void AbandonUpload(CUploadFile* upload) {
    int error = errno;
    if (upload->m_file >= 0) {
        _close(upload->m_file);
        upload->m_file = -1;
    }
    char szTemp[kMaxPath];
    if (upload->m_szTemp[0] != '\0' && PathOf(*upload, upload->m_szTemp, szTemp)) {
        DeleteFileA(szTemp);
    }
    upload->m_szTemp[0] = '\0';
    errno = error;
    ReportClosed(upload);
}

bool IsUploadTempFile(int file) {
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file));
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The name of what was opened, whatever alias or link led there.
    char szReal[kMaxPath + 8];
    DWORD length = GetFinalPathNameByHandleA(handle, szReal, sizeof szReal, FILE_NAME_NORMALIZED);
    return length > 0 && length < sizeof szReal && StartsWithUploadTempPrefix(LeafOf(szReal));
}

int RemoveUploadLeftovers(const char* szServeDir) {
    char szFolder[kMaxPath] = "";
    if (!Append(szFolder, szServeDir)) {
        return 0;
    }
    std::size_t length = std::strlen(szFolder);
    if (length > 0 && szFolder[length - 1] != '\\' && szFolder[length - 1] != '/' &&
        !Append(szFolder, "\\")) {
        return 0;
    }
    return RemoveLeftoversIn(szFolder, 16);
}
