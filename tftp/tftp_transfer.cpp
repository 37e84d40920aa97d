#include "tftp/tftp_transfer.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/file_open.h"
#include "platform/res_strings.h"
#include "tftp/block_cycle.h"
#include "tftp/block_reader.h"
#include "tftp/options_switch.h"
#include "tftp/request_path.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_options.h"
#include "tftp/tftp_packets.h"
#include "tftp/transfer_slots.h"
#include "tftp/udp_port.h"

// The worker's lines are printf formats of the language library with the
// arguments their numbers promise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// A socket of its own, bound to a port the system picks and connected to the
// requester, so that only the requester's datagrams arrive on it. It stays
// blocking: the block cycle waits in recv. Returns the socket, or -1 with
// errno set.
int OpenTransferSocket(const sockaddr_in& requester) {
    int sock = OpenUdpPort(0, 0);
    if (sock < 0) {
        return -1;
    }
    if (connect(sock, reinterpret_cast<const sockaddr*>(&requester), sizeof requester) != 0) {
        int error = errno;
        close(sock);
        errno = error;
        return -1;
    }
    return sock;
}

// The size of the open file for a tsize answer, or -1 when it is no regular
// file and so has no size to tell.
int64_t SizeToAnnounce(int file) {
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    return status.st_size;
}

}  // namespace

int TftpTransferThread(RequestBlock* block) {
    RequestBlock request;
    std::memcpy(&request, block, sizeof request);
    std::free(block);
    int sock = OpenTransferSocket(request.m_from);
    if (sock < 0) {
        LogMessage(LoadResString(IDS_CONNECT_FAILED), errno);
        return -10;
    }
    // From here until it is detached, the listener may cut the transfer short
    // through its socket.
    g_transferSlots.Attach(request.m_pTicket, sock);
    int result = AnswerRequest(sock, request);
    g_transferSlots.Detach(request.m_pTicket);
    close(sock);
    return result;
}

int AnswerRequest(int sock, const RequestBlock& request, int maxReplyWaitMs) {
    // A transfer whose place went to a newer request before it got going is
    // refused like a request that found no place: it answers "busy" and is
    // counted with the others, without lines of its own, so that a flood of
    // requests costs the log (and the real requests waiting for it) little.
    if (IsCutShort(request.m_pTicket)) {
        SendBusyPacket(sock);
        return 0;
    }
    char szPeer[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &request.m_from.sin_addr, szPeer, sizeof szPeer);
    LogMessage(LoadResString(IDS_REQUEST_TAKEN), szPeer);

    // A request must hold its name (and, to be read, its mode) within the
    // bytes that arrived; nothing is opened for one that does not.
    CTftpRequest parsed;
    std::size_t length = std::min(request.m_length, sizeof request.m_datagram);
    ERequestShape shape = ParseRequest(request.m_datagram, length, &parsed);
    int opcodeForLog =
        shape == ERequestShape::TooShort ? -1 : static_cast<int16_t>(parsed.m_opcode);
    if (shape != ERequestShape::Complete) {
        LogMessage(LoadResString(IDS_NOT_READ_REQUEST), opcodeForLog);
        // Only something that claims to be a read request gets an answer:
        // any other datagram, mangled or not, goes unanswered.
        if (shape == ERequestShape::TooShort || parsed.m_opcode == kOpcodeRrq) {
            SendErrorPacket(sock, kTftpIllegalOperation);
        }
        return 0;
    }

    char szServeDir[kMaxPath];
    CopyServeDir(szServeDir);
    char szPath[kFullPathCapacity];
    ERequestPath where = BuildRequestPath(szServeDir, parsed.m_szName, szPath);
    int file = -1;
    if (where == ERequestPath::Inside) {
        file = OpenRegularFileForReading(szPath);
    }
    if (file < 0) {
        int error = where == ERequestPath::TooLong ? ENAMETOOLONG : errno;
        LogMessage(LoadResString(IDS_OPEN_FAILED), szPath);
        // Only regular files are served: a name leading to a device, a FIFO
        // or a socket is refused like one leading out of the served
        // directory.
        bool bRefused = where == ERequestPath::Outside || file == kNotRegularFile;
        SendErrorPacket(sock, bRefused ? kTftpAccessViolation : kErrnoCodeBase + error);
        return -20;
    }

    if (parsed.m_opcode != kOpcodeRrq) {
        LogMessage(LoadResString(IDS_NOT_READ_REQUEST), opcodeForLog);
        close(file);
        return 0;
    }
    if (IsCutShort(request.m_pTicket)) {
        SendBusyPacket(sock);
        close(file);
        return 0;
    }
    LogMessage(LoadResString(IDS_SENDING), szPath);

    // Options are answered only when the user switched them on; the switch
    // counts as it stood when the transfer began.
    CNegotiation negotiation;
    if (g_bAnswerTftpOptions.load() && !parsed.m_options.empty()) {
        NegotiateOptions(parsed.m_options, SizeToAnnounce(file), &negotiation);
        if (negotiation.m_oackLength > 0) {
            LogMessage(LoadResString(IDS_OPTIONS_ACCEPTED), negotiation.m_szAccepted);
        }
    }
    CTransferParams params = negotiation.m_params;
    params.m_replyWaitMs = std::min(params.m_replyWaitMs, maxReplyWaitMs);
    CBlockReader reader(file);
    SendFile(sock, &reader, params, {negotiation.m_oack, negotiation.m_oackLength}, szPath,
             request.m_pTicket);
    close(file);
    return 0;
}

#pragma GCC diagnostic pop
