// Descriptors for the block reader that no served file gives: the ends of a
// pipe, and a directory opened for reading. The system's own calls for them
// differ, and so do the errors a read of them fails with.
#pragma once

#include <cstddef>

// The C library's error number of a read, without waiting, from an empty pipe
// whose writer is still open: EAGAIN; on Windows EINVAL (the system's
// ERROR_NO_DATA, which the C library has no number for).
extern const int kEmptyPipeReadError;
// The C library's error number of a read from a directory: EISDIR; on
// Windows EINVAL (the system's ERROR_INVALID_FUNCTION).
extern const int kDirectoryReadError;

// Makes a pipe in binary mode: ends[0] reads, ends[1] writes. With
// `bNonBlockingRead` a read of ends[0] that finds nothing fails at once with
// kEmptyPipeReadError (on Linux neither end waits then). False when it
// cannot.
bool OpenPipe(int (&ends)[2], bool bNonBlockingRead);

// Writes `length` bytes into the pipe end; returns how many went in, or -1.
long WriteToPipe(int end, const void* data, std::size_t length);

// Closes one end of a pipe, or a descriptor of OpenDirectory.
void CloseDescriptor(int descriptor);

// Opens the directory `path` so that reads can be tried on it; -1 when it
// cannot.
int OpenDirectory(const char* path);
