#include "tftp/read_request.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/file_open.h"
#include "platform/res_strings.h"
#include "platform/upload_file.h"
#include "tftp/refusal_gate.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_packets.h"
#include "tftp/tftp_switches.h"

// The lines are printf formats of the language library with the arguments
// their numbers promise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// Read and write requests; anything else that reaches port 69 asks for no
// file.
bool IsRequestOpcode(uint16_t opcode) {
    return opcode == kOpcodeRrq || opcode == kOpcodeWrq;
}

void LogRequestTaken(const sockaddr_storage& requester) {
    char szPeer[kAddressTextSize];
    FormatAddress(requester, szPeer);
    LogMessage(LoadResString(IDS_REQUEST_TAKEN), szPeer);
}

}  // namespace

EPrepared PrepareRead(SocketHandle sock, const RequestBlock& request, int maxReplyWaitMs,
                      CPreparedRead* prepared, CRefusalGate* gate) {
    prepared->m_requester = request.m_from;
    // A request must hold its name (and, to be read, its mode) within the
    // bytes that arrived; nothing is opened for one that does not.
    CTftpRequest parsed;
    std::size_t length = std::min(request.m_length, sizeof request.m_datagram);
    ERequestShape shape = ParseRequest(request.m_datagram, length, &parsed);
    int opcodeForLog =
        shape == ERequestShape::TooShort ? -1 : static_cast<int16_t>(parsed.m_opcode);
    if (shape != ERequestShape::Complete) {
        if (RefusalLogged(gate)) {
            LogRequestTaken(request.m_from);
            LogMessage(LoadResString(IDS_NOT_READ_REQUEST), opcodeForLog);
        }
        // Only something that claims to be a read request gets an answer:
        // any other datagram, mangled or not, goes unanswered.
        if (shape == ERequestShape::TooShort || parsed.m_opcode == kOpcodeRrq) {
            SendRefusal(sock, gate, request.m_from, kTftpIllegalOperation);
        }
        return EPrepared::Answered;
    }

    char szServeDir[kMaxPath];
    CopyServeDir(szServeDir);
    ERequestPath where = BuildPreparedPath(szServeDir, parsed.m_szName, prepared);
    // An upload's temporary file is no file to hand out, whole or not, and
    // a leftover of one is no more (uploads on or off): refused by its name,
    // and by the name of what was opened, which a short alias on Windows
    // reaches under another.
    if (where == ERequestPath::Inside && NamesUploadTemp(parsed.m_szName)) {
        where = ERequestPath::Outside;
    }
    int file = -1;
    if (where == ERequestPath::Inside) {
        file = OpenRegularFileForReading(prepared->m_szPath);
        if (file >= 0 && IsUploadTempFile(file)) {
            CloseFile(file);
            file = -1;
            where = ERequestPath::Outside;
        }
    }
    if (file < 0) {
        int error = where == ERequestPath::TooLong ? ENAMETOOLONG : errno;
        if (RefusalLogged(gate)) {
            LogRequestTaken(request.m_from);
            // A stray ACK, DATA or ERROR names no file: its line says what
            // it is, not that the served folder itself cannot be opened.
            if (IsRequestOpcode(parsed.m_opcode)) {
                LogMessage(LoadResString(IDS_OPEN_FAILED), prepared->m_szPath);
            } else {
                LogMessage(LoadResString(IDS_NOT_READ_REQUEST), opcodeForLog);
            }
        }
        // Only regular files are served: a name leading to a device, a FIFO
        // or a socket is refused like one leading out of the served
        // directory.
        bool bRefused = where == ERequestPath::Outside || file == kNotRegularFile;
        SendRefusal(sock, gate, request.m_from,
                    bRefused ? kTftpAccessViolation : kErrnoCodeBase + error);
        return EPrepared::Refused;
    }

    if (parsed.m_opcode != kOpcodeRrq) {
        if (RefusalLogged(gate)) {
            LogRequestTaken(request.m_from);
            LogMessage(LoadResString(IDS_NOT_READ_REQUEST), opcodeForLog);
        }
        CloseFile(file);
        return EPrepared::Answered;
    }

    // Options are answered only when the user switched them on; the switch
    // counts as it stood when the request was taken.
    prepared->m_negotiation = CNegotiation{};
    // The size of a regular file, for a tsize answer and the transfers pane;
    // -1 for anything else, which has no size to tell.
    prepared->m_fileSize = RegularFileSize(file);
    if (g_bAnswerTftpOptions.load() && !parsed.m_options.empty()) {
        NegotiateOptions(parsed.m_options, prepared->m_fileSize, &prepared->m_negotiation);
    }
    CTransferParams& params = prepared->m_negotiation.m_params;
    params.m_replyWaitMs = std::min(params.m_replyWaitMs, maxReplyWaitMs);
    prepared->m_file = file;
    return EPrepared::Ready;
}

ERequestPath BuildPreparedPath(const char* szServeDir, const char* szName,
                               CPreparedRead* prepared) {
    prepared->m_nameOffset = std::strlen(szServeDir);
    return BuildRequestPath(szServeDir, szName, prepared->m_szPath);
}

void LogReadStart(const CPreparedRead& prepared) {
    LogRequestTaken(prepared.m_requester);
    LogMessage(LoadResString(IDS_SENDING), prepared.m_szPath);
    if (prepared.m_negotiation.m_oackLength > 0) {
        LogMessage(LoadResString(IDS_OPTIONS_ACCEPTED), prepared.m_negotiation.m_szAccepted);
    }
}

#pragma GCC diagnostic pop
