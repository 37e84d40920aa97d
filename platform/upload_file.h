// Files that devices upload into the served folder: written whole or not at
// all. The data goes into a file without a name (or, where the file system
// cannot make one, a temporary file whose name requests refuse), which gets
// its real name only once all of it is on the disk, and never in place of a
// file that is already there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/program_path.h"

// Temporary files of uploads start with this; read and write requests for
// such a name (in any letter case) are refused, and leftovers are removed at
// every start.
inline constexpr char kUploadTempPrefix[] = ".lanfeed-upload-";

// Whether the file name `szName` (one component) starts with
// kUploadTempPrefix in any letter case: a case-insensitive file system (all
// of Windows, vfat anywhere) opens a leftover under any of them.
bool StartsWithUploadTempPrefix(const char* szName);

// One upload's file between its request and its end. Used by one thread at a
// time (the listener, then the transfer thread).
struct CUploadFile {
    int m_dir = -1;                  // the folder the file goes into (POSIX)
    int m_file = -1;                 // the data so far
    bool m_bNamed = false;           // a named temporary file rather than one without a name
    char m_szTemp[64] = "";          // the named temporary file's name in the folder
    char m_szLeaf[kMaxPath] = "";    // the name it is to get in the folder
    char m_szFolder[kMaxPath] = "";  // the folder's path, with its separator (Windows)
    // Called once when the file closes, stored or abandoned, while the
    // upload is still in place: set by the keeper of the running uploads.
    void (*m_pOnClose)(CUploadFile* upload) = nullptr;
};

enum class EUploadStart {
    Ready,          // the file is open and empty
    Exists,         // something of that name is already there
    Failed,         // errno says why (ENOENT: no such folder; EACCES, EXDEV, ELOOP: not allowed)
    NoTemp,         // the folder takes neither an unnamed nor a temporary file; errno says why
    ProgramFolder,  // the folder is the program's own or lies beneath it
};

// Opens the folder of `szName` below `szServeDir` (its subfolders must exist
// and are resolved without leaving the served folder, links included) and
// starts a file there for the name's last component, with mode 0644 less
// the umask. A folder that is the program's own or lies beneath it, however
// it was reached, takes nothing (ProgramFolder). Safe to call from any
// thread.
EUploadStart BeginUpload(const char* szServeDir, const char* szName, CUploadFile* upload);

// Appends `length` bytes; false with errno set (ENOSPC, EDQUOT when the disk
// is full).
bool WriteUpload(CUploadFile* upload, const void* data, std::size_t length);

// Whether a failed write's `error` says the disk (or the user's quota) is full.
bool IsDiskFull(int error);

// Bytes the folder of the upload still has room for, or -1 when unknown.
int64_t UploadFreeSpace(const CUploadFile& upload);

enum class EUploadCommit {
    Stored,  // the file is on the disk under its name
    Exists,  // a file of that name appeared meanwhile: nothing stored
    Failed,  // errno says why: nothing stored
};

// Puts the file and its folder on the disk and gives the file its name,
// never replacing anything of that name. The upload is closed in any case.
EUploadCommit CommitUpload(CUploadFile* upload);

// Closes the upload and leaves nothing of it behind. Harmless on one that
// is closed already.
void AbandonUpload(CUploadFile* upload);

// Whether the open `file` is an upload's temporary file by its real name:
// on Windows the long name of what was opened, which an 8.3 short alias
// ("LANFEE~1") reaches under another name. Elsewhere a name has no second
// spelling that the check of the requested name would miss: false. Safe to
// call from any thread.
bool IsUploadTempFile(int file);

// Whether the folder `szFolder` is the program's own folder or lies beneath
// it, by the folder's identity (on Windows its volume and file ID), not its
// path's text; also true when the program's folder cannot be found. False for
// a folder that cannot be opened. Safe to call from any thread.
bool IsInProgramFolder(const char* szFolder);

// Removes temporary upload files that a crash left in `szServeDir` and its
// subfolders (links are not followed): names that start with the prefix
// exactly as uploads make them. Returns how many were removed.
int RemoveUploadLeftovers(const char* szServeDir);
