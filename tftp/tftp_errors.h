// TFTP ERROR replies: the table of TFTP error texts and the sender.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/socket_handle.h"
#include "tftp/request_block.h"

struct TftpErrorRow {
    int m_code;
    const char* m_szText;
};

// The TFTP error codes 0 to 7 with their texts, ended by a row with code -1.
extern const TftpErrorRow TftpErrorTable[];

// The TFTP error codes that the server itself sends.
inline constexpr int kTftpNotDefined = 0;    // the C library's text says what went wrong
inline constexpr int kTftpFileNotFound = 1;  // only with the RFC codes switched on
// A name that leaves the served directory or leads to no regular file.
inline constexpr int kTftpAccessViolation = 2;
inline constexpr int kTftpIllegalOperation = 4;  // a request datagram that is no request

// Codes from this offset on stand for a C-library error number (code - 100).
inline constexpr int kErrnoCodeBase = 100;

// The TFTP error code that C-library error `error` gets when the RFC codes are
// switched on (g_bRfcErrorCodes): kTftpFileNotFound when the file is not
// there, kTftpAccessViolation when it may not be read, kTftpNotDefined for
// passing trouble and for any error number it does not know. Reads no switch.
// Safe to call from any thread.
int TftpCodeForErrno(int error);

// Builds the ERROR packet for `code` into `packet`: a code of the table goes
// out with its text; any other code goes out with the C library's text for
// the error number code - 100, as code 0, or as TftpCodeForErrno of it when
// g_bRfcErrorCodes is on. Returns its length. Safe to call from any thread.
std::size_t BuildErrorReply(int code, std::span<uint8_t, kTftpMaxPacket> packet);

// Sends the ERROR packet for `code` on the connected socket `sock`; a send
// that is not whole is logged. Safe to call from any thread.
void SendErrorPacket(SocketHandle sock, int code);

// Sends an ERROR packet with `code` and `text` on the connected socket
// `sock`; a send that is not whole is logged. Safe to call from any thread.
void SendErrorTextPacket(SocketHandle sock, int code, const char* text);

// The text of the ERROR 0 that ends an upload whose size is not the one its
// device announced (tsize).
inline constexpr char kSizeDiffersText[] = "Size differs from the tsize announced";

// Builds the ERROR packet that tells a requester the server has no room for
// its transfer now: code 0 and string IDS_SERVER_BUSY (its English text when the library lacks it).
// Returns its length. Safe to call from any thread.
std::size_t BuildBusyReply(std::span<uint8_t, kTftpMaxPacket> packet);

// Sends the "busy" ERROR packet on the connected socket `sock`, and logs
// nothing: busy answers are counted, not logged one by one.
// Safe to call from any thread.
void SendBusyPacket(SocketHandle sock);
