#include "tests/tftp/reader_sources.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdint>

const int kEmptyPipeReadError = EINVAL;
const int kDirectoryReadError = EINVAL;

bool OpenPipe(int (&ends)[2], bool bNonBlockingRead) {
    if (_pipe(ends, 64 * 1024, _O_BINARY) != 0) {
        return false;
    }
    if (bNonBlockingRead) {
        // An anonymous pipe is a named pipe without a name: its read end can
        // be switched to return at once when nothing is there.
        DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
        HANDLE read = reinterpret_cast<HANDLE>(_get_osfhandle(ends[0]));
        if (!SetNamedPipeHandleState(read, &mode, nullptr, nullptr)) {
            _close(ends[0]);
            _close(ends[1]);
            return false;
        }
    }
    return true;
}

long WriteToPipe(int end, const void* data, std::size_t length) {
    return _write(end, data, length > INT_MAX ? INT_MAX : static_cast<unsigned int>(length));
}

void CloseDescriptor(int descriptor) {
    _close(descriptor);
}

int OpenDirectory(const char* path) {
    // The C library opens no directory; the system does, for a handle that
    // asks for backup semantics.
    HANDLE directory = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (directory == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(directory), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(directory);
    }
    return descriptor;
}
