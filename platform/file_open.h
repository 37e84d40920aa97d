// Opening a file for reading, the way every part of the program needs it.
#pragma once

// What OpenFileForReading returns for a name that leads (links followed) to
// something other than a regular file or a directory: a device, a FIFO, a
// socket. errno is then EACCES.
inline constexpr int kNotRegularFile = -2;

// Opens `path` read-only and returns its descriptor (close-on-exec) when it
// is a regular file; symbolic links are followed wherever they lead. Returns
// -1 with errno set when it cannot be opened; a directory opens for reading
// on Linux but is no file, so it fails with EISDIR. Anything else that is no
// regular file is closed again and gives kNotRegularFile: a device can be
// endless (/dev/zero) and a FIFO or a character device may block or have
// side effects on every read. The open itself never blocks: a FIFO without
// a writer would otherwise hold the caller until one appears (O_NONBLOCK,
// which regular files ignore, stays set on the descriptor). The check is made
// on the opened descriptor, so the name cannot be swapped between check and
// use. Safe to call from any thread.
int OpenFileForReading(const char* path);
