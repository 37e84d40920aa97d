#include "tftp/write_request.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/res_strings.h"
#include "tftp/refusal_gate.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_packets.h"
#include "tftp/tftp_switches.h"
#include "tftp/upload_log.h"
#include "tftp/upload_registry.h"

// The lines are printf formats of the language library with the arguments
// their numbers promise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

constexpr int kTftpDiskFull = 3;
constexpr int kTftpFileExists = 6;

// The TFTP code for a folder or name that cannot take the upload: a missing
// folder is "File not found", a name or folder that may not be written is an
// access violation, anything else the system's own text.
int RefusalCode(int error) {
    if (IsDiskFull(error)) {
        return kTftpDiskFull;  // no room for the file itself: no block or inode left
    }
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return kTftpFileNotFound;
        case EACCES:
        case EPERM:
        case EXDEV:
        case ELOOP:
        case EISDIR:
        case EROFS:
            return kTftpAccessViolation;
        default:
            return kErrnoCodeBase + error;
    }
}

// Whether `szName` holds a control character (0x01 to 0x1F, 0x7F): such a
// name would become part of a file name that no listing shows as it is.
bool HasControlCharacter(const char* szName) {
    for (const char* c = szName; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

}  // namespace

EPrepared PrepareWrite(SocketHandle sock, const RequestBlock& request, int maxReplyWaitMs,
                       CPreparedRead* prepared, CUploadFile* upload, CRefusalGate* gate) {
    prepared->m_requester = request.m_from;
    prepared->m_file = -1;
    CTftpRequest parsed;
    std::size_t length = std::min(request.m_length, sizeof request.m_datagram);
    ERequestShape shape = ParseRequest(request.m_datagram, length, &parsed);
    if (shape != ERequestShape::Complete) {
        if (RefusalLogged(gate)) {
            LogUploadLine(IDS_REQUEST_TAKEN, request.m_from);
            LogMessage(LoadResString(IDS_NOT_READ_REQUEST), static_cast<int16_t>(parsed.m_opcode));
        }
        SendRefusal(sock, gate, request.m_from, kTftpIllegalOperation);
        return EPrepared::Answered;
    }

    char szServeDir[kMaxPath];
    CopyServeDir(szServeDir);
    ERequestPath where = BuildPreparedPath(szServeDir, parsed.m_szName, prepared);
    if (where != ERequestPath::Inside || NamesUploadTemp(parsed.m_szName) ||
        HasControlCharacter(parsed.m_szName)) {
        int error = where == ERequestPath::TooLong ? ENAMETOOLONG : EACCES;
        if (RefusalLogged(gate)) {
            LogUploadRequest(request.m_from, prepared->m_szPath);
            LogUploadPathLine(IDS_UPLOAD_REFUSED, prepared->m_szPath, error);
        }
        SendRefusal(sock, gate, request.m_from,
                    where == ERequestPath::TooLong ? kErrnoCodeBase + error : kTftpAccessViolation);
        return EPrepared::Refused;
    }

    EUploadStart started = BeginUpload(szServeDir, parsed.m_szName, upload);
    if (started != EUploadStart::Ready) {
        int error = errno;
        if (RefusalLogged(gate)) {
            LogUploadRequest(request.m_from, prepared->m_szPath);
            if (started == EUploadStart::Exists) {
                // Many devices put the same default name: the line says
                // which device was refused.
                LogUploadExists(request.m_from, prepared->m_szPath);
            } else if (started == EUploadStart::ProgramFolder) {
                LogUploadProgramFolder(prepared->m_szPath);
            } else if (started == EUploadStart::NoTemp) {
                LogUploadPathLine(IDS_UPLOAD_NO_TEMP, prepared->m_szPath, error);
            } else {
                LogUploadPathLine(IDS_UPLOAD_REFUSED, prepared->m_szPath, error);
            }
        }
        int code = started == EUploadStart::Exists          ? kTftpFileExists
                   : started == EUploadStart::ProgramFolder ? kTftpAccessViolation
                   : started == EUploadStart::NoTemp        ? kTftpAccessViolation
                                                            : RefusalCode(error);
        SendRefusal(sock, gate, request.m_from, code);
        return EPrepared::Refused;
    }

    prepared->m_negotiation = CNegotiation{};
    if (g_bAnswerTftpOptions.load() && !parsed.m_options.empty()) {
        NegotiateOptions(parsed.m_options, -1, &prepared->m_negotiation, EOptionSide::Receive);
        int64_t declared = prepared->m_negotiation.m_declaredSize;
        if (declared >= 0) {
            int64_t room = UploadFreeSpace(*upload);
            int64_t allowed = room < 0 ? kMaxUploadBytes : std::min(room, kMaxUploadBytes);
            if (declared > allowed) {
                if (RefusalLogged(gate)) {
                    LogUploadRequest(request.m_from, prepared->m_szPath);
                    LogUploadTooLarge(prepared->m_szPath, allowed);
                }
                AbandonUpload(upload);
                SendRefusal(sock, gate, request.m_from, kTftpDiskFull);
                return EPrepared::Refused;
            }
        }
    }
    CTransferParams& params = prepared->m_negotiation.m_params;
    params.m_replyWaitMs = std::min(params.m_replyWaitMs, maxReplyWaitMs);
    EnterUpload(upload, prepared);
    return EPrepared::Ready;
}

void LogUploadStart(const CPreparedRead& prepared) {
    LogUploadRequest(prepared.m_requester, prepared.m_szPath);
    if (prepared.m_negotiation.m_oackLength > 0) {
        LogUploadOptions(prepared.m_negotiation.m_szAccepted);
    }
}

#pragma GCC diagnostic pop
