/*
 * POSIX side of the reader sources: pipes come from pipe, or pipe2 with O_NONBLOCK, directories
 * open with O_DIRECTORY, and reads fail with EAGAIN and EISDIR.
 */
#include "tests/tftp/reader_sources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

const int kEmptyPipeReadError = EAGAIN;
const int kDirectoryReadError = EISDIR;

bool OpenPipe(int (&ends)[2], bool bNonBlockingRead) {
    return (bNonBlockingRead ? pipe2(ends, O_NONBLOCK) : pipe(ends)) == 0;
}

long WriteToPipe(int end, const void* data, std::size_t length) {
    return write(end, data, length);
}

void CloseDescriptor(int descriptor) {
    close(descriptor);
}

int OpenDirectory(const char* path) {
    return open(path, O_RDONLY | O_DIRECTORY);
}
