// Opening a file for reading, the way every part of the program needs it.
#pragma once

#include <sys/types.h>  // ssize_t, which the readers of files hand out

// Opens `path` read-only and returns its descriptor (close-on-exec, on
// Windows not inherited), or -1 with errno set. A directory opens for reading
// on Linux but is no file, so it fails with EISDIR; Windows does not open one
// at all, and there too it fails with EISDIR. The open never blocks: a FIFO
// without a writer would otherwise hold the caller until one appears
// (O_NONBLOCK, which regular files ignore, stays set on the descriptor). On
// Windows the file is opened in binary mode, so its bytes come as they are.
// Safe to call from any thread.
int OpenFileForReading(const char* path);

// What OpenRegularFileForReading returns for a name that leads (links
// followed) to something other than a regular file or a directory: a device,
// a FIFO, a socket, or a file of the kernel's own file systems (/proc, /sys);
// on Windows a device, a pipe, or a name Windows keeps for a device (CON,
// NUL, COM1 ..., also with an extension), whether the device opens or not.
// errno is then EACCES.
inline constexpr int kNotRegularFile = -2;

// As OpenFileForReading, for content that is sent on: only a regular file is
// handed out; symbolic links are followed wherever they lead. A directory
// fails with -1 and EISDIR; anything else that is no regular file gives
// kNotRegularFile, since a device can be endless (/dev/zero), a FIFO or a
// character device may block or have side effects on every read, and a file
// under /proc or /sys holds the kernel's live state (/proc/self/environ is
// the server's own environment). The check
// is made on the opened descriptor, so the name cannot be swapped between
// check and use. Safe to call from any thread.
int OpenRegularFileForReading(const char* path);

// Reads up to `length` bytes of the open `file` into `buffer` from where it
// stands; returns how many (0 at its end), or -1 with errno set. A signal does
// not fail it. Called by the thread that owns the file.
long ReadFile(int file, void* buffer, unsigned long length);

// Closes a file of OpenFileForReading or OpenRegularFileForReading.
void CloseFile(int file);

// Creates the file `path`, or empties it when it exists, and closes it again;
// false (errno set) when it cannot be written. User-interface thread only.
bool CreateEmptyFile(const char* path);

// The size of the open `file` when it is a regular file, else -1.
long long RegularFileSize(int file);

// 0 when `path` names a folder that exists (links followed), else why not as
// an errno value (ENOENT, ENOTDIR, EACCES ...). Safe to call from any thread.
int FolderError(const char* path);

// Whether `path` is absolute on this system: "/srv" here; on Windows "C:\srv",
// "\\server\share" or "\srv" (the current drive's root).
bool IsAbsolutePath(const char* path);
