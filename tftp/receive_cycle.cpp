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

}  // namespace

void ReceiveFile(SocketHandle sock, CUploadFile* upload, const CTransferParams& params,
                 int64_t announcedSize, std::span<const uint8_t> firstData,
                 const sockaddr_storage& peer, const char* szPath, CProgressPlace progress,
                 CRequesterHold* hold) {
    progress.SetState(ETransferState::Receiving);
    const std::size_t blockSize = params.m_blockSize;
    const uint64_t windowSize = std::max<std::size_t>(params.m_windowSize, 1);
    CUploadWriter writer(upload);
    uint64_t have = 0;       // blocks taken in order (numbers count on past 65535)
    uint64_t sinceAck = 0;   // taken since the last ACK went out
    bool bGapAcked = false;  // the ACK for a gap or a copy went out since the last progress
    int waitsInRow = 0;
    // One wait for the device lasts the reply wait from its last move or the
    // last ACK; strays and copies that arrive meanwhile do not prolong it.
    const auto replyWait = std::chrono::milliseconds(params.m_replyWaitMs);
    CClock::time_point deadline = CClock::now() + replyWait;
    bool bFreshWait = true;  // the whole wait is ahead: block in recv, which wakes faster
    auto restartWait = [&] {
        deadline = CClock::now() + replyWait;
        bFreshWait = true;
    };

    auto abandon = [&](uint32_t id) {
        progress.SetState(id == IDS_UPLOAD_TIMED_OUT    ? ETransferState::TimedOut
                          : id == IDS_UPLOAD_PEER_ERROR ? ETransferState::PeerError
                                                        : ETransferState::CutShort);
        // The line first: a stop waits only until the file has closed, and
        // closes the log right after.
        LogUploadEnd(id, szPath);
        AbandonUpload(upload);
    };
    // Stores an in-order block's data.
    auto take = [&](const uint8_t* data, std::size_t length) -> EBlock {
        if (announcedSize >= 0 && writer.Total() + length > static_cast<uint64_t>(announcedSize)) {
            // More than the device said it would send: a device that lost
            // track of its blocks, or one that lies about the size.
            progress.SetState(ETransferState::CutShort);
            AbandonUpload(upload);
            LogUploadSizeDiffers(IDS_UPLOAD_LONGER_THAN_ANNOUNCED, szPath, writer.Total() + length,
                                 announcedSize);
            SendErrorPacket(sock, kTftpDiskFull);
            return EBlock::Failed;
        }
        if (!writer.Add(data, length)) {
            int error = errno;
            AbandonUpload(upload);
            if (error == EFBIG) {
                LogUploadTooLarge(szPath, kMaxUploadBytes);
            } else {
                LogUploadPathLine(IDS_UPLOAD_WRITE_FAILED, szPath, error);
            }
            bool bFull = error == EFBIG || IsDiskFull(error);
            SendErrorPacket(sock, bFull ? kTftpDiskFull : kErrnoCodeBase + error);
            return EBlock::Failed;
        }
        ++have;
        ++sinceAck;
        waitsInRow = 0;
        bGapAcked = false;
        restartWait();
        progress.SetBytesDone(writer.Total());
        if (length < blockSize) {
            progress.SetState(ETransferState::Finishing);
            return EBlock::Last;
        }
        return EBlock::More;
    };
    auto ack = [&]() {
        bool bSent = false;
        SendAck(sock, have, &bSent);
        sinceAck = 0;
        if (!bSent) {
            abandon(IDS_UPLOAD_SEND_FAILED);
        }
        return bSent;
    };

    SetReceiveTimeout(sock, params.m_replyWaitMs);
    std::vector<uint8_t> packet(blockSize + kTftpHeaderSize + 1);
    // The next datagram, kNothingReceived once the wait is over, or -1.
    auto receive = [&]() -> ssize_t {
        for (;;) {
            if (bFreshWait) {
                bFreshWait = false;
                ssize_t got = ReceiveFromPeer(sock, packet, true);
                if (got != kNothingReceived) {
                    return got;
                }
                if (CClock::now() >= deadline) {
                    return kNothingReceived;
                }
                continue;  // woke early: wait for what is left
            }
            auto left = deadline - CClock::now();
            if (left <= CClock::duration::zero()) {
                // Whatever has arrived by the deadline still counts.
                return ReceiveFromPeer(sock, packet, false);
            }
            auto leftNs = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            EPortWait wait = WaitForDatagramNs(sock, leftNs);
            if (wait == EPortWait::Failed) {
                return -1;
            }
            if (wait == EPortWait::Readable) {
                ssize_t got = ReceiveFromPeer(sock, packet, false);
                if (got != kNothingReceived) {
                    return got;
                }
            }
        }
    };
    EBlock state = EBlock::More;
    if (firstData.size() >= kTftpHeaderSize && firstData.size() - kTftpHeaderSize <= blockSize) {
        state = take(firstData.data() + kTftpHeaderSize, firstData.size() - kTftpHeaderSize);
    }
    if (state == EBlock::Failed) {
        return;
    }
    if (state == EBlock::More && sinceAck >= windowSize && !ack()) {
        return;
    }
    while (state == EBlock::More) {
        ssize_t got = receive();
        if (UploadsStopping()) {
            // The program is stopping: its wait was broken off.
            abandon(IDS_UPLOAD_STOPPED);
            return;
        }
        if (got == kNothingReceived) {
            if (++waitsInRow >= kMaxReplyWaits) {
                abandon(IDS_UPLOAD_TIMED_OUT);
                return;
            }
            // Nothing came: the device may have missed the last ACK.
            if (!ack()) {
                return;
            }
            restartWait();
            continue;
        }
        if (got < 0) {
            if (errno == kSocketInterrupted || errno == kPeerUnreachable) {
                continue;
            }
            abandon(IDS_UPLOAD_TIMED_OUT);
            return;
        }
        uint16_t opcode = 0;
        uint16_t block = 0;
        if (got > static_cast<ssize_t>(packet.size()) - 1 ||
            !DecodeReply(packet.data(), static_cast<std::size_t>(got), &opcode, &block)) {
            continue;  // longer than a DATA of this transfer, or no packet at all
        }
        if (opcode == kOpcodeError) {
            abandon(IDS_UPLOAD_PEER_ERROR);
            return;
        }
        if (opcode != kOpcodeData) {
            continue;
        }
        if (block == static_cast<uint16_t>(have + 1)) {
            state = take(packet.data() + kTftpHeaderSize,
                         static_cast<std::size_t>(got) - kTftpHeaderSize);
            if (state == EBlock::More && sinceAck >= windowSize && !ack()) {
                return;
            }
            continue;
        }
        // A copy of a block taken before (the device missed its ACK), or a
        // block after a gap: the device hears again what has arrived in
        // order, and nothing is written twice. In lock step each copy is
        // answered, as the device resends only after its own wait; a window
        // answers once until it moves on.
        if (windowSize == 1 ? block == static_cast<uint16_t>(have) : !bGapAcked) {
            bGapAcked = true;
            if (!ack()) {
                return;
            }
        }
    }
    if (state == EBlock::Failed) {
        return;
    }
    if (announcedSize >= 0 && writer.Total() != static_cast<uint64_t>(announcedSize)) {
        // Fewer bytes than announced: a block went missing on the device's
        // side (a client that lost its DATA 1 and sent its second block under
        // that number), or the size was wrong. Either way the file is not
        // what the device meant to store.
        progress.SetState(ETransferState::CutShort);
        AbandonUpload(upload);
        LogUploadSizeDiffers(IDS_UPLOAD_SHORTER_THAN_ANNOUNCED, szPath, writer.Total(),
                             announcedSize);
        SendErrorTextPacket(sock, kTftpNotDefined, kSizeDiffersText);
        return;
    }
    if (!writer.Flush()) {
        int error = errno;
        AbandonUpload(upload);
        LogUploadPathLine(IDS_UPLOAD_WRITE_FAILED, szPath, error);
        SendErrorPacket(sock, IsDiskFull(error) ? kTftpDiskFull : kErrnoCodeBase + error);
        return;
    }
    // The last block is acknowledged only once the file has its name: a
    // device told "done" has its file stored.
    EUploadCommit committed = CommitUpload(upload);
    if (committed == EUploadCommit::Exists) {
        LogUploadExists(peer, szPath);
        SendErrorPacket(sock, kTftpFileExists);
        return;
    }
    if (committed == EUploadCommit::Failed) {
        int error = errno;
        LogUploadPathLine(IDS_UPLOAD_WRITE_FAILED, szPath, error);
        SendErrorPacket(sock, IsDiskFull(error) ? kTftpDiskFull : kErrnoCodeBase + error);
        return;
    }
    LogUploadStored(szPath, writer.Total());
    progress.SetState(ETransferState::Done);
    bool bSent = false;
    SendAck(sock, have, &bSent);
    // Done: a new request from the device's port (the next file of its
    // session) is served at once, whatever the linger below still answers.
    if (hold != nullptr) {
        hold->Release();
    }

    // The device sends its last block again when the ACK of it was lost:
    // acknowledge it again for a while.
    // Never longer than kUploadLingerMs, whatever the timeout option says: a
    // device that asks again from the same port meanwhile is not kept waiting
    // for the end of a long linger.
    const auto lingerEnd = CClock::now() + std::chrono::milliseconds(kUploadLingerMs);
    for (int answered = 0; answered < kMaxReplyWaits;) {
        auto left = lingerEnd - CClock::now();
        if (left <= CClock::duration::zero()) {
            break;
        }
        auto leftNs = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        EPortWait wait = WaitForDatagramNs(sock, leftNs);
        if (wait == EPortWait::Failed) {
            break;
        }
        if (wait == EPortWait::Quiet) {
            continue;  // the time is up (or a signal came): the loop looks again
        }
        ssize_t got = ReceiveFromPeer(sock, packet, false);
        uint16_t opcode = 0;
        uint16_t block = 0;
        if (got < 0 || got > static_cast<ssize_t>(packet.size()) - 1 ||
            !DecodeReply(packet.data(), static_cast<std::size_t>(got), &opcode, &block)) {
            continue;
        }
        if (opcode == kOpcodeError) {
            break;
        }
        if (opcode == kOpcodeData && block == static_cast<uint16_t>(have)) {
            SendAck(sock, have, &bSent);
            ++answered;
        }
    }
}
