#include "tftp/block_cycle.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>
#include <vector>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/res_strings.h"
#include "tftp/request_block.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_packets.h"
#include "tftp/transfer_slots.h"

// The cycle's lines are printf formats of the language library with the
// arguments their numbers promise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

using CClock = std::chrono::steady_clock;

// At most this many DATA packets go to the kernel in one call.
constexpr std::size_t kMaxBatch = 64;

enum class EReply {
    Ack,      // an ACK arrived; its block number is handed out
    Expired,  // the wait ran out: what is unacknowledged goes out again
    End,      // the transfer is over; its end has been logged
};

// The requester's side of the transfer socket: sends packets, then waits for
// the reply under one deadline that counts from the latest send. The socket
// blocks in recv for one whole wait, set once; only a wait that a stray
// datagram interrupted goes on with poll for what is left of it.
class CRequesterLink {
  public:
    CRequesterLink(int sock, int waitMs, CTransferTicket* ticket)
        : m_sock(sock), m_wait(std::chrono::milliseconds(waitMs)), m_pTicket(ticket) {
        timeval wait{};
        wait.tv_sec = waitMs / 1000;
        wait.tv_usec = (waitMs % 1000) * 1000;
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }

    // Sends every packet whole, in order; logs and returns false otherwise.
    bool Send(std::span<iovec> packets) {
        mmsghdr messages[kMaxBatch] = {};
        while (!packets.empty()) {
            std::size_t count = std::min(packets.size(), kMaxBatch);
            for (std::size_t i = 0; i < count; ++i) {
                messages[i].msg_hdr.msg_iov = &packets[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            int sent = sendmmsg(m_sock, messages, static_cast<unsigned>(count), MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            if (sent <= 0) {
                LogMessage(LoadResString(IDS_DATA_SHORT));
                return false;
            }
            for (int i = 0; i < sent; ++i) {
                if (messages[i].msg_len != packets[static_cast<std::size_t>(i)].iov_len) {
                    LogMessage(LoadResString(IDS_DATA_SHORT));
                    return false;
                }
            }
            packets = packets.subspan(static_cast<std::size_t>(sent));
        }
        m_deadline = CClock::now() + m_wait;
        m_bFreshWait = true;
        return true;
    }

    // Waits for the requester's next ACK. Other packets are passed over
    // within the same wait; an ERROR ends the transfer, and so does the last
    // of kMaxReplyWaits waits in a row that ran out, or of kMaxFirstWaits
    // before the requester has moved the transfer on at all.
    EReply Await(uint16_t* block) {
        for (;;) {
            uint8_t reply[kTftpMaxPacket];
            ssize_t got = Receive(reply);
            if (IsCutShort(m_pTicket)) {
                // Its place went to a newer request while the requester kept
                // silent: it hears that the server is busy, and the refusal
                // is counted with the others.
                SendBusyPacket(m_sock);
                return EReply::End;
            }
            if (got == kWaitOver) {
                if (++m_waitsInRow >= (m_bHeardFrom ? kMaxReplyWaits : kMaxFirstWaits)) {
                    LogMessage(LoadResString(IDS_RECEIVE_FAILED));
                    return EReply::End;
                }
                return EReply::Expired;
            }
            // MSG_TRUNC reports a datagram's real length, so one that did
            // not fit the buffer is told apart from one that did.
            if (got < 0 || got > static_cast<ssize_t>(sizeof reply)) {
                LogMessage(LoadResString(IDS_RECEIVE_FAILED));
                return EReply::End;
            }
            uint16_t opcode = 0;
            if (!DecodeReply(reply, static_cast<std::size_t>(got), &opcode, block)) {
                continue;
            }
            if (opcode == kOpcodeError) {
                LogMessage(LoadResString(IDS_PEER_ERROR));
                return EReply::End;
            }
            if (opcode == kOpcodeAck) {
                return EReply::Ack;
            }
        }
    }

    // The requester moved the transfer on: its waits in a row start again.
    void Progress() {
        m_waitsInRow = 0;
        if (!m_bHeardFrom) {
            m_bHeardFrom = true;
            g_transferSlots.MarkAcknowledged(m_pTicket);
        }
    }

  private:
    static constexpr ssize_t kWaitOver = -2;

    // One datagram, kWaitOver when the deadline passes first, or -1 when
    // receiving fails.
    ssize_t Receive(uint8_t (&reply)[kTftpMaxPacket]) {
        for (;;) {
            if (m_bFreshWait) {
                m_bFreshWait = false;
                ssize_t got = recv(m_sock, reply, sizeof reply, MSG_TRUNC);
                if (got >= 0) {
                    return got;
                }
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    return kWaitOver;
                }
                if (errno != EINTR) {
                    return -1;
                }
                continue;
            }
            auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - CClock::now());
            if (left.count() <= 0) {
                return kWaitOver;
            }
            pollfd ready{m_sock, POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left.count())) == 0) {
                return kWaitOver;
            }
            ssize_t got = recv(m_sock, reply, sizeof reply, MSG_TRUNC | MSG_DONTWAIT);
            if (got >= 0) {
                return got;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return -1;
            }
        }
    }

    int m_sock;
    CClock::duration m_wait;
    CClock::time_point m_deadline;
    bool m_bFreshWait = false;
    int m_waitsInRow = 0;
    bool m_bHeardFrom = false;   // an ACK has moved the transfer on
    CTransferTicket* m_pTicket;  // the transfer's place, or null
};

// Sends the OACK until the requester acknowledges it with ACK 0.
bool AwaitOptionAck(CRequesterLink* link, std::span<const uint8_t> oack) {
    iovec packet{const_cast<uint8_t*>(oack.data()), oack.size()};
    for (;;) {
        if (!link->Send({&packet, 1})) {
            return false;
        }
        for (;;) {
            uint16_t block = 0;
            EReply reply = link->Await(&block);
            if (reply == EReply::End) {
                return false;
            }
            if (reply == EReply::Expired) {
                break;
            }
            if (block == 0) {
                link->Progress();
                return true;
            }
        }
    }
}

// The blocks of the window, each kept behind its DATA header from its read
// until its ACK, so that a resend carries the very same bytes.
class CWindowBlocks {
  public:
    CWindowBlocks(std::size_t blockSize, std::size_t windowSize)
        : m_slotSize(blockSize + kTftpHeaderSize),
          m_windowSize(windowSize),
          m_storage(new (std::nothrow) uint8_t[m_slotSize * windowSize]),
          m_lengths(windowSize) {}

    bool Allocated() const { return m_storage != nullptr; }

    // Reads block `number` (counted from 1, never wrapping) into its slot.
    // Returns its data length, or -1 with errno set.
    ssize_t Read(CBlockReader* reader, uint64_t number) {
        uint8_t* slot = Slot(number);
        ssize_t length = reader->NextBlock({slot + kTftpHeaderSize, m_slotSize - kTftpHeaderSize});
        if (length >= 0) {
            // The header carries the low 16 bits: numbers wrap to 0 past 65535.
            WriteDataHeader(slot, static_cast<uint32_t>(number));
            m_lengths[number % m_windowSize] = static_cast<std::size_t>(length) + kTftpHeaderSize;
        }
        return length;
    }

    iovec Packet(uint64_t number) { return {Slot(number), m_lengths[number % m_windowSize]}; }

  private:
    uint8_t* Slot(uint64_t number) {
        return m_storage.get() + (number % m_windowSize) * m_slotSize;
    }

    std::size_t m_slotSize;
    std::size_t m_windowSize;
    std::unique_ptr<uint8_t[]> m_storage;
    std::vector<std::size_t> m_lengths;
};

}  // namespace

void SendFile(int sock, CBlockReader* reader, const CTransferParams& params,
              std::span<const uint8_t> oack, const char* szPath, CTransferTicket* ticket) {
    CRequesterLink link(sock, params.m_replyWaitMs, ticket);
    if (!oack.empty() && !AwaitOptionAck(&link, oack)) {
        return;
    }
    const std::size_t window = params.m_windowSize;
    CWindowBlocks blocks(params.m_blockSize, window);
    if (!blocks.Allocated()) {
        SendErrorPacket(sock, kErrnoCodeBase + ENOMEM);
        return;
    }
    std::vector<iovec> packets;
    packets.reserve(window);

    // Blocks are counted from 1 without wrapping; only the DATA header and
    // the ACKs carry the low 16 bits.
    uint64_t base = 1;      // the first block not yet acknowledged
    uint64_t next = 1;      // the next block to send
    uint64_t readUpTo = 0;  // the last block read from the file
    uint64_t last = 0;      // the file's last block, once read (0: not yet)
    for (;;) {
        packets.clear();
        while (next < base + window && (last == 0 || next <= last)) {
            if (next > readUpTo) {
                ssize_t length = blocks.Read(reader, next);
                if (length < 0) {
                    SendErrorPacket(sock, kErrnoCodeBase + errno);
                    return;
                }
                readUpTo = next;
                if (static_cast<std::size_t>(length) < params.m_blockSize) {
                    last = next;
                }
            }
            packets.push_back(blocks.Packet(next));
            ++next;
        }
        if (!link.Send(packets)) {
            return;
        }
        for (;;) {
            uint16_t acknowledged = 0;
            EReply reply = link.Await(&acknowledged);
            if (reply == EReply::End) {
                return;
            }
            if (reply == EReply::Expired) {
                next = base;  // the whole unacknowledged window again
                break;
            }
            // How far past the window's start the ACK reaches, on the 16-bit
            // numbers the wire carries.
            auto ahead = static_cast<uint16_t>(acknowledged - static_cast<uint16_t>(base));
            if (ahead < next - base) {
                base += ahead + 1;
                link.Progress();
                if (last != 0 && base > last) {
                    LogMessage(LoadResString(IDS_TRANSFER_DONE), szPath);
                    return;
                }
                // The requester has what it acknowledged and nothing after:
                // the window goes on from there.
                next = base;
                break;
            }
            if (ahead == 0xFFFF) {
                // The previous block again: a copy of an ACK already taken.
                // Answering it would make the requester acknowledge twice
                // from then on; an expired wait brings any loss back.
                LogMessage(LoadResString(IDS_DUPLICATE_ACK));
            }
        }
    }
}

#pragma GCC diagnostic pop
