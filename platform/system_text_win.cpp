#include "platform/system_text.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// Winsock's error numbers (WSAE...) start here; the C library's lie below.
constexpr int kFirstSocketError = 10000;

// The system's message for Winsock error `error` in `text`, as one line: the
// message ends in ".\r\n", which a log line or an ERROR packet does without,
// like the C library's texts. False when the system has no message for it.
bool SocketErrorText(int error, char* text, std::size_t size) {
    char message[512];
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       static_cast<DWORD>(error), 0, message, sizeof message, nullptr);
    while (length > 0 && (message[length - 1] == '\r' || message[length - 1] == '\n' ||
                          message[length - 1] == ' ' || message[length - 1] == '.')) {
        --length;
    }
    if (length == 0) {
        return false;
    }
    // Inner line breaks of a long message become spaces.
    for (DWORD i = 0; i < length; ++i) {
        if (message[i] == '\r' || message[i] == '\n') {
            message[i] = ' ';
        }
    }
    std::snprintf(text, size, "%.*s", static_cast<int>(length), message);
    return true;
}

}  // namespace

const char* ErrorText(int error, char* scratch, std::size_t size) {
    if (size == 0) {
        return "";
    }
    if (error >= kFirstSocketError) {
        if (!SocketErrorText(error, scratch, size)) {
            std::snprintf(scratch, size, "Unknown error %d", error);
        }
        return scratch;
    }
    // strerror_s writes into the caller's room, so the text is this thread's.
    // For a number it does not know it says "Unknown error"; the number is
    // added, as the GNU C library does, so that a log line still tells it.
    if (strerror_s(scratch, size, error) != 0 || std::strcmp(scratch, "Unknown error") == 0) {
        std::snprintf(scratch, size, "Unknown error %d", error);
    }
    return scratch;
}

CLocalTime LocalTimeNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}
