#include "tftp/tftp_errors.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/res_strings.h"
#include "tftp/tftp_packets.h"

const TftpErrorRow TftpErrorTable[] = {
    {0, "Undefined error code"},
    {1, "File not found"},
    {kTftpAccessViolation, "Access violation"},
    {3, "Disk full or allocation exceeded"},
    {kTftpIllegalOperation, "Illegal TFTP operation"},
    {5, "Unknown transfer ID"},
    {6, "File already exists"},
    {7, "No such user"},
    {-1, nullptr},
};

std::size_t BuildErrorReply(int code, std::span<uint8_t, kTftpMaxPacket> packet) {
    for (const TftpErrorRow* row = TftpErrorTable; row->m_code != -1; ++row) {
        if (row->m_code == code) {
            return WriteErrorPacket(packet, static_cast<uint16_t>(code), row->m_szText);
        }
    }
    // The GNU strerror_r gives this thread its own text (maybe in `scratch`),
    // "Unknown error N" for a number it does not know.
    char scratch[128];
    const char* text = strerror_r(code - kErrnoCodeBase, scratch, sizeof scratch);
    return WriteErrorPacket(packet, 0, text);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

std::size_t BuildBusyReply(std::span<uint8_t, kTftpMaxPacket> packet) {
    // A system string like every other: formatted, so that "%%" reads as '%'.
    char text[kTftpMaxPacket];
    if (std::snprintf(text, sizeof text, LoadResStringOr(IDS_SERVER_BUSY, kDefaultBusyText)) < 0) {
        std::snprintf(text, sizeof text, "%s", kDefaultBusyText);
    }
    return WriteErrorPacket(packet, 0, text);
}

void SendBusyPacket(int sock) {
    uint8_t packet[kTftpMaxPacket];
    std::size_t length = BuildBusyReply(packet);
    send(sock, packet, length, MSG_NOSIGNAL);
}

void SendErrorPacket(int sock, int code) {
    uint8_t packet[kTftpMaxPacket];
    std::size_t length = BuildErrorReply(code, packet);
    ssize_t sent = send(sock, packet, length, MSG_NOSIGNAL);
    if (sent != static_cast<ssize_t>(length)) {
        // A failed send leaves its reason in errno; a short one has none.
        LogMessage(LoadResString(IDS_ERROR_NOT_SENT), sent < 0 ? errno : 0);
    }
}

#pragma GCC diagnostic pop
