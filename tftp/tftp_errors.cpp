#include "tftp/tftp_errors.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lang/resource_ids.h"
#include "lang/string_catalogue.h"
#include "log/activity_log.h"
#include "platform/res_strings.h"
#include "platform/system_text.h"
#include "platform/udp_socket.h"
#include "tftp/tftp_packets.h"
#include "tftp/tftp_switches.h"

namespace {

// What a C-library error says about the requested file, and so what the
// requester should do about it.
enum class ETftpMeaning {
    NotFound,  // the file is not there: asking again finds nothing either
    NoAccess,  // the file is there but may not be read: asking again is refused too
    Passing,   // trouble of the moment on the server: asking again may succeed
};

struct CErrnoMeaning {
    int m_error;
    ETftpMeaning m_meaning;
};

// The C-library errors opening or reading a file can bring, by meaning; the
// numbers come from the platform's <cerrno>, so every platform maps alike. An
// error number that is not here is passing trouble.
constexpr CErrnoMeaning kErrnoMeanings[] = {
    {ENOENT, ETftpMeaning::NotFound},
    {ENOTDIR, ETftpMeaning::NotFound},       // a folder of the name is a file
    {ENAMETOOLONG, ETftpMeaning::NotFound},  // no file has a name this long
    {EACCES, ETftpMeaning::NoAccess},
    {EPERM, ETftpMeaning::NoAccess},
    {EISDIR, ETftpMeaning::NoAccess},  // only regular files are served
    {ELOOP, ETftpMeaning::NoAccess},   // links that never end in a file
    {EMFILE, ETftpMeaning::Passing},   // descriptors run out while many transfers run
    {ENFILE, ETftpMeaning::Passing},
    {ENOMEM, ETftpMeaning::Passing},
    {EIO, ETftpMeaning::Passing},
    {EAGAIN, ETftpMeaning::Passing},
};

}  // namespace

const TftpErrorRow TftpErrorTable[] = {
    {kTftpNotDefined, "Undefined error code"},
    {kTftpFileNotFound, "File not found"},
    {kTftpAccessViolation, "Access violation"},
    {3, "Disk full or allocation exceeded"},
    {kTftpIllegalOperation, "Illegal TFTP operation"},
    {5, "Unknown transfer ID"},
    {6, "File already exists"},
    {7, "No such user"},
    {-1, nullptr},
};

int TftpCodeForErrno(int error) {
    for (const CErrnoMeaning& row : kErrnoMeanings) {
        if (row.m_error == error) {
            switch (row.m_meaning) {
                case ETftpMeaning::NotFound:
                    return kTftpFileNotFound;
                case ETftpMeaning::NoAccess:
                    return kTftpAccessViolation;
                case ETftpMeaning::Passing:
                    return kTftpNotDefined;
            }
        }
    }
    return kTftpNotDefined;
}

std::size_t BuildErrorReply(int code, std::span<uint8_t, kTftpMaxPacket> packet) {
    for (const TftpErrorRow* row = TftpErrorTable; row->m_code != -1; ++row) {
        if (row->m_code == code) {
            return WriteErrorPacket(packet, static_cast<uint16_t>(code), row->m_szText);
        }
    }
    char scratch[128];
    int error = code - kErrnoCodeBase;
    const char* text = ErrorText(error, scratch, sizeof scratch);
    // Devices may rely on code 0 for every such error, so the code tells the
    // meaning only when the user switched that on.
    int tftpCode = g_bRfcErrorCodes.load() ? TftpCodeForErrno(error) : kTftpNotDefined;
    return WriteErrorPacket(packet, static_cast<uint16_t>(tftpCode), text);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

std::size_t BuildBusyReply(std::span<uint8_t, kTftpMaxPacket> packet) {
    // A system string like every other: formatted, so that "%%" reads as '%'.
    char text[kTftpMaxPacket];
    if (std::snprintf(text, sizeof text, LoadResString(IDS_SERVER_BUSY)) < 0) {
        std::snprintf(text, sizeof text, "%s", FindEnglishText(IDS_SERVER_BUSY));
    }
    return WriteErrorPacket(packet, 0, text);
}

void SendBusyPacket(SocketHandle sock) {
    uint8_t packet[kTftpMaxPacket];
    std::size_t length = BuildBusyReply(packet);
    SendDatagram(sock, {packet, length});
}

namespace {

void SendWhole(SocketHandle sock, std::span<const uint8_t> packet) {
    if (!SendDatagram(sock, packet)) {
        // A failed send leaves its reason in errno; a short one has none.
        LogMessage(LoadResString(IDS_ERROR_NOT_SENT), errno);
    }
}

}  // namespace

void SendErrorPacket(SocketHandle sock, int code) {
    uint8_t packet[kTftpMaxPacket];
    std::size_t length = BuildErrorReply(code, packet);
    SendWhole(sock, {packet, length});
}

void SendErrorTextPacket(SocketHandle sock, int code, const char* text) {
    uint8_t packet[kTftpMaxPacket];
    std::size_t length = WriteErrorPacket(packet, static_cast<uint16_t>(code), text);
    SendWhole(sock, {packet, length});
}

#pragma GCC diagnostic pop
