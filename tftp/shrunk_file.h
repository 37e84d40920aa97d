// A file that became shorter while a read transfer sent it: the transfer
// must not pass its new end off as the whole file, so it ends with a line
// that says what happened and an ERROR that tells the device.
#pragma once

#include <cstdint>

#include "platform/socket_handle.h"

// True when a file that held `sizeAtStart` bytes as the transfer began (-1:
// not known) has ended after only `bytesRead`.
inline bool ShrankWhileSent(long long sizeAtStart, uint64_t bytesRead) {
    return sizeAtStart >= 0 && bytesRead < static_cast<uint64_t>(sizeAtStart);
}

// Logs that `szPath` ended after `bytesRead` bytes instead of `sizeAtStart`
// and sends the device ERROR 0 with string IDS_READ_FILE_SHRANK_ERROR (its English
// text when the library lacks it) on the connected socket `sock`. Called by the transfer
// thread that owns the socket.
void ReportShrunkFile(SocketHandle sock, const char* szPath, uint64_t bytesRead,
                      long long sizeAtStart);
