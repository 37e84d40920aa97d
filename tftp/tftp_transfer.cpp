#include "tftp/tftp_transfer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/resource_ids.h"
#include "log/activity_log.h"
#include "platform/res_strings.h"
#include "tftp/block_reader.h"
#include "tftp/request_path.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_packets.h"
#include "tftp/udp_port.h"

// The worker's lines are printf formats of the language library with the
// arguments their numbers promise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

using CClock = std::chrono::steady_clock;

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

void SetReplyWait(int sock, int waitMs) {
    timeval wait{};
    wait.tv_sec = waitMs / 1000;
    wait.tv_usec = (waitMs % 1000) * 1000;
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

// Opens the requested file for reading. A directory opens on Linux but is no
// file to send, so it fails with EISDIR. O_NONBLOCK keeps a FIFO from holding
// the thread until some writer appears; regular files ignore it.
int OpenRequestedFile(const char* path) {
    int file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file < 0) {
        return -1;
    }
    struct stat status {};
    if (fstat(file, &status) == 0 && S_ISDIR(status.st_mode)) {
        close(file);
        errno = EISDIR;
        return -1;
    }
    return file;
}

enum class EReply {
    Acknowledged,  // the ACK of the block in flight arrived
    SendAgain,     // the previous block was acknowledged again, or the wait expired
    End,           // the transfer is over; its end has been logged
};

// The state of one transfer's block cycle, private to its thread.
struct CBlockCycle {
    int m_sock = -1;
    // The block in flight; its DATA header carries the low 16 bits, so files
    // of 65535 blocks or more go out with numbers that wrap to 0.
    uint32_t m_counter = 1;
    int m_waitsInRow = 0;
    bool m_bWaitShortened = false;
    CClock::time_point m_sentAt;
};

// Waits for the reply to the DATA packet just sent and says what comes next.
EReply AwaitReply(CBlockCycle* cycle) {
    uint8_t reply[kTftpMaxPacket];
    for (;;) {
        // MSG_TRUNC reports a datagram's real length, so one that did not fit
        // the buffer is told apart from one that did.
        ssize_t got = recv(cycle->m_sock, reply, sizeof reply, MSG_TRUNC);
        bool expired = false;
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                LogMessage(LoadResString(IDS_RECEIVE_FAILED));
                return EReply::End;
            }
            expired = true;
        } else if (got > static_cast<ssize_t>(sizeof reply)) {
            LogMessage(LoadResString(IDS_RECEIVE_FAILED));
            return EReply::End;
        }
        uint16_t opcode = 0;
        uint16_t block = 0;
        if (!expired && DecodeReply(reply, static_cast<std::size_t>(got), &opcode, &block)) {
            if (opcode == kOpcodeError) {
                LogMessage(LoadResString(IDS_PEER_ERROR));
                return EReply::End;
            }
            if (opcode == kOpcodeAck) {
                if (block == static_cast<uint16_t>(cycle->m_counter)) {
                    cycle->m_waitsInRow = 0;
                    return EReply::Acknowledged;
                }
                DrainSocket(cycle->m_sock);
                if (block == static_cast<uint16_t>(cycle->m_counter - 1)) {
                    LogMessage(LoadResString(IDS_DUPLICATE_ACK));
                    return EReply::SendAgain;
                }
            }
        }
        if (!expired) {
            // Anything else leaves the wait for this DATA where it was: its
            // bound counts from the send, not from the latest stray datagram.
            auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(CClock::now() -
                                                                                cycle->m_sentAt)
                              .count();
            if (waited < kReplyWaitMs) {
                SetReplyWait(cycle->m_sock, static_cast<int>(kReplyWaitMs - waited));
                cycle->m_bWaitShortened = true;
                continue;
            }
        }
        if (++cycle->m_waitsInRow >= kMaxReplyWaits) {
            LogMessage(LoadResString(IDS_RECEIVE_FAILED));
            return EReply::End;
        }
        return EReply::SendAgain;
    }
}

// The block cycle: DATA k out, then wait for ACK k. Ends when the last block
// is acknowledged or the transfer fails, and logs how it ended.
void SendFile(int sock, int file, const char* path) {
    // Each block is copied behind the header once and the packet is left alone
    // until its ACK arrives, so a resend sends the very same bytes again.
    uint8_t data[kTftpMaxPacket];
    CBlockReader reader(file);
    CBlockCycle cycle;
    cycle.m_sock = sock;
    SetReplyWait(sock, kReplyWaitMs);
    for (;;) {
        ssize_t n = reader.NextBlock(data + kTftpHeaderSize);
        if (n < 0) {
            SendErrorPacket(sock, kErrnoCodeBase + errno);
            return;
        }
        WriteDataHeader(data, cycle.m_counter);
        std::size_t length = static_cast<std::size_t>(n) + kTftpHeaderSize;
        EReply next = EReply::SendAgain;
        while (next == EReply::SendAgain) {
            if (send(sock, data, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) {
                LogMessage(LoadResString(IDS_DATA_SHORT));
                return;
            }
            cycle.m_sentAt = CClock::now();
            if (cycle.m_bWaitShortened) {
                SetReplyWait(sock, kReplyWaitMs);
                cycle.m_bWaitShortened = false;
            }
            next = AwaitReply(&cycle);
        }
        if (next == EReply::End) {
            return;
        }
        ++cycle.m_counter;
        if (n != static_cast<ssize_t>(kTftpBlockSize)) {
            LogMessage(LoadResString(IDS_TRANSFER_DONE), path);
            return;
        }
    }
}

}  // namespace

void DrainSocket(int sock) {
    uint8_t scratch[kTftpMaxPacket];
    while (recv(sock, scratch, sizeof scratch, MSG_DONTWAIT) >= 0) {
    }
}

int TftpTransferThread(RequestBlock* block) {
    RequestBlock request;
    std::memcpy(&request, block, sizeof request);
    std::free(block);
    if (request.m_length > sizeof request.m_datagram) {
        request.m_length = sizeof request.m_datagram;
    }

    int sock = OpenTransferSocket(request.m_from);
    if (sock < 0) {
        LogMessage(LoadResString(IDS_CONNECT_FAILED), errno);
        return -10;
    }
    char szPeer[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &request.m_from.sin_addr, szPeer, sizeof szPeer);
    LogMessage(LoadResString(IDS_REQUEST_TAKEN), szPeer);

    // A request must hold its name (and, to be read, its mode) within the
    // bytes that arrived; nothing is opened for one that does not.
    CTftpRequest parsed;
    ERequestShape shape = ParseRequest(request.m_datagram, request.m_length, &parsed);
    int opcodeForLog =
        shape == ERequestShape::TooShort ? -1 : static_cast<int16_t>(parsed.m_opcode);
    if (shape != ERequestShape::Complete) {
        LogMessage(LoadResString(IDS_NOT_READ_REQUEST), opcodeForLog);
        // Only something that claims to be a read request gets an answer:
        // any other datagram, mangled or not, goes unanswered.
        if (shape == ERequestShape::TooShort || parsed.m_opcode == kOpcodeRrq) {
            SendErrorPacket(sock, 4);
        }
        close(sock);
        return 0;
    }

    char szServeDir[kMaxPath];
    CopyServeDir(szServeDir);
    char szPath[kFullPathCapacity];
    ERequestPath where = BuildRequestPath(szServeDir, parsed.m_szName, szPath);
    int file = -1;
    if (where == ERequestPath::Inside) {
        file = OpenRequestedFile(szPath);
    }
    if (file < 0) {
        int error = where == ERequestPath::TooLong ? ENAMETOOLONG : errno;
        LogMessage(LoadResString(IDS_OPEN_FAILED), szPath);
        SendErrorPacket(sock, where == ERequestPath::Outside ? 2 : kErrnoCodeBase + error);
        close(sock);
        return -20;
    }

    if (parsed.m_opcode != kOpcodeRrq) {
        LogMessage(LoadResString(IDS_NOT_READ_REQUEST), opcodeForLog);
        close(file);
        close(sock);
        return 0;
    }
    LogMessage(LoadResString(IDS_SENDING), szPath);
    SendFile(sock, file, szPath);
    close(file);
    close(sock);
    return 0;
}

#pragma GCC diagnostic pop
