// Opening a file for reading, the way every part of the program needs it.
#pragma once

// Opens `path` read-only and returns its descriptor (close-on-exec), or -1
// with errno set. A directory opens for reading on Linux but is no file, so it
// fails with EISDIR. The open never blocks: a FIFO without a writer would
// otherwise hold the caller until one appears (O_NONBLOCK, which regular files
// ignore, stays set on the descriptor). Safe to call from any thread.
int OpenFileForReading(const char* path);
