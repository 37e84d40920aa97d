#include "tftp/receive_cycle.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "lang/resource_ids.h"
#include "platform/udp_socket.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_packets.h"
#include "tftp/upload_log.h"
#include "tftp/upload_registry.h"
#include "tftp/write_request.h"

namespace {

using CClock = std::chrono::steady_clock;

constexpr int kTftpDiskFull = 3;
constexpr int kTftpFileExists = 6;
// Data is written in pieces of this size rather than block by block.
constexpr std::size_t kWriteBuffer = 256 * 1024;

void SendAck(SocketHandle sock, uint64_t block, bool* bSent) {
    uint8_t packet[kTftpHeaderSize];
    WriteDataHeader(packet, static_cast<uint32_t>(block));
    packet[1] = static_cast<uint8_t>(kOpcodeAck);
    *bSent = SendDatagram(sock, {packet, sizeof packet});
}

// The blocks taken in order, on their way to the file.
class CUploadWriter {
  public:
    explicit CUploadWriter(CUploadFile* upload) : m_pUpload(upload) {
        m_buffer.reserve(kWriteBuffer);
    }

    // False with errno set when the disk takes no more; EFBIG past the bound.
    bool Add(const uint8_t* data, std::size_t length) {
        if (m_total + length > static_cast<uint64_t>(kMaxUploadBytes)) {
            errno = EFBIG;
            return false;
        }
        m_total += length;
        if (m_buffer.size() + length > kWriteBuffer && !Flush()) {
            return false;
        }
        m_buffer.insert(m_buffer.end(), data, data + length);
        return true;
    }
    bool Flush() {
        bool bWritten = WriteUpload(m_pUpload, m_buffer.data(), m_buffer.size());
        m_buffer.clear();
        return bWritten;
    }
    uint64_t Total() const { return m_total; }

  private:
    CUploadFile* m_pUpload;
    std::vector<uint8_t> m_buffer;
    uint64_t m_total = 0;
};

enum class EBlock {
    More,    // stored; more is to come
    Last,    // stored: the short block that ends the file
    Failed,  // not stored: the upload is over (logged and answered)
};

// One upload from its first DATA to its linger: the state of the cycle as
// members, each step a method. Used once, by ReceiveFile.
class CUploadReceiver {
  public:
    CUploadReceiver(SocketHandle sock, CUploadFile* upload, const CTransferParams& params,
                    int64_t announcedSize, const sockaddr_storage& peer, const char* szPath,
                    CProgressPlace progress, CRequesterHold* hold)
        : m_sock(sock),
          m_pUpload(upload),
          m_blockSize(params.m_blockSize),
          m_windowSize(std::max<std::size_t>(params.m_windowSize, 1)),
          m_replyWaitMs(params.m_replyWaitMs),
          m_replyWait(std::chrono::milliseconds(params.m_replyWaitMs)),
          m_announcedSize(announcedSize),
          m_peer(peer),
          m_szPath(szPath),
          m_progress(progress),
          m_pHold(hold),
          m_writer(upload),
          m_deadline(CClock::now() + m_replyWait) {}

    void Run(std::span<const uint8_t> firstData) {
        m_progress.SetState(ETransferState::Receiving);
        SetReceiveTimeout(m_sock, m_replyWaitMs);
        m_packet.resize(m_blockSize + kTftpHeaderSize + 1);
        EBlock state = EBlock::More;
        if (firstData.size() >= kTftpHeaderSize &&
            firstData.size() - kTftpHeaderSize <= m_blockSize) {
            state =
                TakeInOrder(firstData.data() + kTftpHeaderSize, firstData.size() - kTftpHeaderSize);
        }
        while (state == EBlock::More) {
            state = AwaitBlock();
        }
        if (state == EBlock::Failed || !Store()) {
            return;
        }
        ConfirmLast();
        Linger();
    }

  private:
    // The upload ends without a file; `id` is its last line.
    void Abandon(uint32_t id) {
        m_progress.SetState(id == IDS_UPLOAD_TIMED_OUT    ? ETransferState::TimedOut
                            : id == IDS_UPLOAD_PEER_ERROR ? ETransferState::PeerError
                                                          : ETransferState::CutShort);
        // The line first: a stop waits only until the file has closed, and
        // closes the log right after.
        LogUploadEnd(id, m_szPath);
        AbandonUpload(m_pUpload);
    }

    // One wait for the device lasts the reply wait from its last move or the
    // last ACK; strays and copies that arrive meanwhile do not prolong it.
    void RestartWait() {
        m_deadline = CClock::now() + m_replyWait;
        m_bFreshWait = true;
    }

    // Stores an in-order block's data.
    EBlock Take(const uint8_t* data, std::size_t length) {
        if (m_announcedSize >= 0 &&
            m_writer.Total() + length > static_cast<uint64_t>(m_announcedSize)) {
            // More than the device said it would send: a device that lost
            // track of its blocks, or one that lies about the size.
            m_progress.SetState(ETransferState::CutShort);
            AbandonUpload(m_pUpload);
            LogUploadSizeDiffers(IDS_UPLOAD_LONGER_THAN_ANNOUNCED, m_szPath,
                                 m_writer.Total() + length, m_announcedSize);
            SendErrorPacket(m_sock, kTftpDiskFull);
            return EBlock::Failed;
        }
        if (!m_writer.Add(data, length)) {
            int error = errno;
            AbandonUpload(m_pUpload);
            if (error == EFBIG) {
                LogUploadTooLarge(m_szPath, kMaxUploadBytes);
            } else {
                LogUploadPathLine(IDS_UPLOAD_WRITE_FAILED, m_szPath, error);
            }
            bool bFull = error == EFBIG || IsDiskFull(error);
            SendErrorPacket(m_sock, bFull ? kTftpDiskFull : kErrnoCodeBase + error);
            return EBlock::Failed;
        }
        ++m_have;
        ++m_sinceAck;
        m_waitsInRow = 0;
        m_bGapAcked = false;
        RestartWait();
        m_progress.SetBytesDone(m_writer.Total());
        if (length < m_blockSize) {
            m_progress.SetState(ETransferState::Finishing);
            return EBlock::Last;
        }
        return EBlock::More;
    }

    // Stores the block that comes next, and acknowledges once a window of
    // them has arrived.
    EBlock TakeInOrder(const uint8_t* data, std::size_t length) {
        EBlock state = Take(data, length);
        if (state == EBlock::More && m_sinceAck >= m_windowSize && !Acknowledge()) {
            return EBlock::Failed;
        }
        return state;
    }

    // Tells the device what has arrived in order. False (and abandoned) when
    // the ACK cannot go out.
    bool Acknowledge() {
        bool bSent = false;
        SendAck(m_sock, m_have, &bSent);
        m_sinceAck = 0;
        if (!bSent) {
            Abandon(IDS_UPLOAD_SEND_FAILED);
        }
        return bSent;
    }

    // Waits for the device's next datagram and deals with it.
    EBlock AwaitBlock() {
        ssize_t got = Receive();
        if (UploadsStopping()) {
            // The program is stopping: its wait was broken off.
            Abandon(IDS_UPLOAD_STOPPED);
            return EBlock::Failed;
        }
        if (got == kNothingReceived) {
            return OnQuiet();
        }
        if (got < 0) {
            if (errno == kSocketInterrupted || errno == kPeerUnreachable) {
                return EBlock::More;
            }
            Abandon(IDS_UPLOAD_TIMED_OUT);
            return EBlock::Failed;
        }
        return OnDatagram(static_cast<std::size_t>(got));
    }

    // A whole reply wait passed without the device moving on.
    EBlock OnQuiet() {
        if (++m_waitsInRow >= kMaxReplyWaits) {
            Abandon(IDS_UPLOAD_TIMED_OUT);
            return EBlock::Failed;
        }
        // Nothing came: the device may have missed the last ACK.
        if (!Acknowledge()) {
            return EBlock::Failed;
        }
        RestartWait();
        return EBlock::More;
    }

    // A datagram of `got` bytes is in m_packet.
    EBlock OnDatagram(std::size_t got) {
        uint16_t opcode = 0;
        uint16_t block = 0;
        if (got > m_packet.size() - 1 || !DecodeReply(m_packet.data(), got, &opcode, &block)) {
            return EBlock::More;  // longer than a DATA of this transfer, or no packet at all
        }
        if (opcode == kOpcodeError) {
            Abandon(IDS_UPLOAD_PEER_ERROR);
            return EBlock::Failed;
        }
        if (opcode != kOpcodeData) {
            return EBlock::More;
        }
        if (block == static_cast<uint16_t>(m_have + 1)) {
            return TakeInOrder(m_packet.data() + kTftpHeaderSize, got - kTftpHeaderSize);
        }
        // A copy of a block taken before (the device missed its ACK), or a
        // block after a gap: the device hears again what has arrived in
        // order, and nothing is written twice. In lock step each copy is
        // answered, as the device resends only after its own wait; a window
        // answers once until it moves on.
        if (m_windowSize == 1 ? block == static_cast<uint16_t>(m_have) : !m_bGapAcked) {
            m_bGapAcked = true;
            if (!Acknowledge()) {
                return EBlock::Failed;
            }
        }
        return EBlock::More;
    }

    // The next datagram into m_packet, kNothingReceived once the wait is
    // over, or -1.
    ssize_t Receive() {
        for (;;) {
            if (m_bFreshWait) {
                // The whole wait is ahead: block in recv, which wakes faster.
                m_bFreshWait = false;
                ssize_t got = ReceiveFromPeer(m_sock, m_packet, true);
                if (got != kNothingReceived) {
                    return got;
                }
                if (CClock::now() >= m_deadline) {
                    return kNothingReceived;
                }
                continue;  // woke early: wait for what is left
            }
            auto left = m_deadline - CClock::now();
            if (left <= CClock::duration::zero()) {
                // Whatever has arrived by the deadline still counts.
                return ReceiveFromPeer(m_sock, m_packet, false);
            }
            auto leftNs = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            EPortWait wait = WaitForDatagramNs(m_sock, leftNs);
            if (wait == EPortWait::Failed) {
                return -1;
            }
            if (wait == EPortWait::Readable) {
                ssize_t got = ReceiveFromPeer(m_sock, m_packet, false);
                if (got != kNothingReceived) {
                    return got;
                }
            }
        }
    }

    // The last block has arrived: the file gets its name. False (logged and
    // answered) when it is not stored.
    bool Store() {
        if (m_announcedSize >= 0 && m_writer.Total() != static_cast<uint64_t>(m_announcedSize)) {
            // Fewer bytes than announced: a block went missing on the device's
            // side (a client that lost its DATA 1 and sent its second block under
            // that number), or the size was wrong. Either way the file is not
            // what the device meant to store.
            m_progress.SetState(ETransferState::CutShort);
            AbandonUpload(m_pUpload);
            LogUploadSizeDiffers(IDS_UPLOAD_SHORTER_THAN_ANNOUNCED, m_szPath, m_writer.Total(),
                                 m_announcedSize);
            SendErrorTextPacket(m_sock, kTftpNotDefined, kSizeDiffersText);
            return false;
        }
        if (!m_writer.Flush()) {
            int error = errno;
            AbandonUpload(m_pUpload);
            LogUploadPathLine(IDS_UPLOAD_WRITE_FAILED, m_szPath, error);
            SendErrorPacket(m_sock, IsDiskFull(error) ? kTftpDiskFull : kErrnoCodeBase + error);
            return false;
        }
        // The last block is acknowledged only once the file has its name: a
        // device told "done" has its file stored.
        EUploadCommit committed = CommitUpload(m_pUpload);
        if (committed == EUploadCommit::Exists) {
            LogUploadExists(m_peer, m_szPath);
            SendErrorPacket(m_sock, kTftpFileExists);
            return false;
        }
        if (committed == EUploadCommit::Failed) {
            int error = errno;
            LogUploadPathLine(IDS_UPLOAD_WRITE_FAILED, m_szPath, error);
            SendErrorPacket(m_sock, IsDiskFull(error) ? kTftpDiskFull : kErrnoCodeBase + error);
            return false;
        }
        return true;
    }

    // The file is stored: the device hears so.
    void ConfirmLast() {
        LogUploadStored(m_szPath, m_writer.Total());
        m_progress.SetState(ETransferState::Done);
        bool bSent = false;
        SendAck(m_sock, m_have, &bSent);
        // Done: a new request from the device's port (the next file of its
        // session) is served at once, whatever the linger below still answers.
        if (m_pHold != nullptr) {
            m_pHold->Release();
        }
    }

    // The device sends its last block again when the ACK of it was lost:
    // acknowledge it again for a while.
    // Never longer than kUploadLingerMs, whatever the timeout option says: a
    // device that asks again from the same port meanwhile is not kept waiting
    // for the end of a long linger.
    void Linger() {
        const auto lingerEnd = CClock::now() + std::chrono::milliseconds(kUploadLingerMs);
        for (int answered = 0; answered < kMaxReplyWaits;) {
            auto left = lingerEnd - CClock::now();
            if (left <= CClock::duration::zero()) {
                break;
            }
            auto leftNs = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            EPortWait wait = WaitForDatagramNs(m_sock, leftNs);
            if (wait == EPortWait::Failed) {
                break;
            }
            if (wait == EPortWait::Quiet) {
                continue;  // the time is up (or a signal came): the loop looks again
            }
            ssize_t got = ReceiveFromPeer(m_sock, m_packet, false);
            uint16_t opcode = 0;
            uint16_t block = 0;
            if (got < 0 || got > static_cast<ssize_t>(m_packet.size()) - 1 ||
                !DecodeReply(m_packet.data(), static_cast<std::size_t>(got), &opcode, &block)) {
                continue;
            }
            if (opcode == kOpcodeError) {
                break;
            }
            if (opcode == kOpcodeData && block == static_cast<uint16_t>(m_have)) {
                bool bSent = false;
                SendAck(m_sock, m_have, &bSent);
                ++answered;
            }
        }
    }

    SocketHandle m_sock;
    CUploadFile* m_pUpload;
    const std::size_t m_blockSize;
    const uint64_t m_windowSize;
    const int m_replyWaitMs;
    const CClock::duration m_replyWait;
    const int64_t m_announcedSize;  // -1 when the device did not say
    const sockaddr_storage& m_peer;
    const char* m_szPath;
    CProgressPlace m_progress;
    CRequesterHold* m_pHold;
    CUploadWriter m_writer;
    std::vector<uint8_t> m_packet;  // one DATA of this transfer, and a byte to spot longer ones
    uint64_t m_have = 0;            // blocks taken in order (numbers count on past 65535)
    uint64_t m_sinceAck = 0;        // taken since the last ACK went out
    bool m_bGapAcked = false;       // the ACK for a gap or a copy went out since the last progress
    int m_waitsInRow = 0;
    CClock::time_point m_deadline;  // the end of the wait for the device
    bool m_bFreshWait = true;       // the whole wait is ahead
};

}  // namespace

void ReceiveFile(SocketHandle sock, CUploadFile* upload, const CTransferParams& params,
                 int64_t announcedSize, std::span<const uint8_t> firstData,
                 const sockaddr_storage& peer, const char* szPath, CProgressPlace progress,
                 CRequesterHold* hold) {
    CUploadReceiver receiver(sock, upload, params, announcedSize, peer, szPath, progress, hold);
    receiver.Run(firstData);
}
