#include "tftp/block_cycle.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>
#include <vector>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/res_strings.h"
#include "platform/udp_socket.h"
#include "tftp/request_block.h"
#include "tftp/send_pacing.h"
#include "tftp/send_window.h"
#include "tftp/shrunk_file.h"
#include "tftp/tftp_errors.h"
#include "tftp/tftp_packets.h"

// The cycle's lines are printf formats of the language library with the
// arguments their numbers promise.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

using CClock = std::chrono::steady_clock;

// A repeated ACK this long after the block went out is the requester's own
// time-out speaking: well above a round trip on a local network, well below
// any client's time-out (a second or more).
constexpr auto kLateRepeatedAck = std::chrono::milliseconds(250);

enum class EReply {
    Ack,      // an ACK arrived; its block number is handed out
    Expired,  // the wait ran out
    End,      // the transfer is over; its end has been logged
};

// Duplicate ACKs are counted, not logged one by one: the first of a transfer
// gets its line, later ones at most one line a second with their count, and
// what is still counted when the transfer ends gets a last line.
class CDuplicateAckCount {
  public:
    void Note() {
        CClock::time_point now = CClock::now();
        if (!m_bFirstLogged) {
            m_bFirstLogged = true;
            m_lastLine = now;
            LogMessage(LoadResString(IDS_DUPLICATE_ACK));
            return;
        }
        ++m_count;
        if (now - m_lastLine >= kLineInterval) {
            LogCount(now);
        }
    }
    // Logs what is still counted; the transfer's last line follows it.
    void Flush() {
        if (m_count > 0) {
            LogCount(CClock::now());
        }
    }
    ~CDuplicateAckCount() { Flush(); }

  private:
    static constexpr std::chrono::seconds kLineInterval{1};

    void LogCount(CClock::time_point now) {
        LogMessage(LoadResString(IDS_DUPLICATE_ACKS_COUNTED), m_count);
        m_count = 0;
        m_lastLine = now;
    }

    bool m_bFirstLogged = false;
    int m_count = 0;  // since the last line
    CClock::time_point m_lastLine;
};

// The requester's side of the transfer socket: sends packets, then waits for
// its reply until a deadline. A wait of the whole reply wait blocks in recv,
// whose time-out is set once (it wakes faster than poll); shorter waits, and
// a wait that a stray datagram interrupted, go on with poll.
class CRequesterLink {
  public:
    CRequesterLink(SocketHandle sock, int waitMs, CProgressPlace progress)
        : m_sock(sock), m_wait(std::chrono::milliseconds(waitMs)), m_progress(progress) {
        SetReceiveTimeout(sock, waitMs);
        m_lastHeard = CClock::now();
    }

    CClock::duration ReplyWait() const { return m_wait; }

    // A copy of an ACK already taken arrived.
    void NoteDuplicate() { m_duplicates.Note(); }
    // Logs the transfer's last line, after the count of duplicates still open.
    template <typename... TArgs>
    void LogEnd(uint32_t id, TArgs... args) {
        m_progress.SetState(OutcomeOfEndLine(id));
        m_duplicates.Flush();
        LogMessage(LoadResString(id), args...);
    }

    // The transfer ends with a line logged elsewhere; `state` shows it.
    void EndWith(ETransferState state) {
        m_progress.SetState(state);
        m_duplicates.Flush();
    }

    // Sends the packets whole, in order; logs and returns false when one
    // cannot go out. An ICMP report ("port unreachable") fails the send that follows it on
    // a connected socket. Anyone can forge one, so it ends nothing: the send
    // is tried again, and after kMaxUnreachableSends reports in a row what
    // is left counts as lost on the way, which the resend timer and the
    // transfer's own time-out deal with.
    bool Send(std::span<const CDatagramView> packets) {
        int reports = 0;
        for (std::size_t sent = 0; sent < packets.size();) {
            sent += SendDatagrams(m_sock, packets.subspan(sent));
            if (sent == packets.size()) {
                break;
            }
            if (errno != kPeerUnreachable) {
                LogEnd(IDS_DATA_SHORT);
                return false;
            }
            if (++reports >= kMaxUnreachableSends) {
                break;
            }
        }
        return true;
    }

    // Waits until `deadline` for the requester's next ACK. Other packets,
    // of any length, are passed over within the same wait; an ERROR ends the
    // transfer. `bWholeWait`: the deadline is a whole reply wait from now.
    EReply Await(CClock::time_point deadline, bool bWholeWait, uint16_t* block) {
        m_bFreshWait = bWholeWait;
        m_deadline = deadline;
        for (;;) {
            uint8_t reply[kTftpMaxPacket];
            ssize_t got = Receive(reply);
            if (got == kWaitOver) {
                return EReply::Expired;
            }
            if (got < 0) {
                LogEnd(IDS_RECEIVE_FAILED);
                return EReply::End;
            }
            // MSG_TRUNC reports a datagram's real length: one longer than the
            // buffer is no ACK and is passed over like any other stray.
            uint16_t opcode = 0;
            if (got > static_cast<ssize_t>(sizeof reply) ||
                !DecodeReply(reply, static_cast<std::size_t>(got), &opcode, block)) {
                continue;
            }
            if (opcode == kOpcodeError) {
                LogEnd(IDS_PEER_ERROR);
                return EReply::End;
            }
            if (opcode == kOpcodeAck) {
                return EReply::Ack;
            }
        }
    }

    // A wait for the requester ran out. True (and logged) when the transfer
    // is to be given up: after kMaxReplyWaits waits in a row, or
    // kMaxFirstWaits before the requester has moved the transfer on at all;
    // a transfer that resends sooner than its reply wait gives up once the
    // requester has been silent for as long as those waits last together.
    bool GiveUpAfterWait() {
        bool bGiveUp = false;
        if (!m_bHeardFrom) {
            bGiveUp = ++m_waitsInRow >= kMaxFirstWaits;
        } else if (m_bShortWaits) {
            bGiveUp = CClock::now() - m_lastHeard >= kMaxReplyWaits * m_wait;
        } else {
            bGiveUp = ++m_waitsInRow >= kMaxReplyWaits;
        }
        if (bGiveUp) {
            LogEnd(IDS_RECEIVE_FAILED);
        }
        return bGiveUp;
    }
    // The transfer waits for less than its reply wait before it resends.
    void UseShortWaits() { m_bShortWaits = true; }

    // The requester moved the transfer on: its waits in a row start again.
    void Progress() {
        m_waitsInRow = 0;
        m_lastHeard = CClock::now();
        m_bHeardFrom = true;
    }

  private:
    static constexpr ssize_t kWaitOver = -2;
    static constexpr int kMaxUnreachableSends = 4;

    // A receive broken off by a signal or by an ICMP report about the
    // requester: neither says anything about the transfer, which waits on
    // until its deadline.
    static bool PassedOver(int error) {
        return error == kSocketInterrupted || error == kPeerUnreachable;
    }

    // One datagram, kWaitOver when the deadline passes first, or -1 when
    // receiving fails.
    ssize_t Receive(uint8_t (&reply)[kTftpMaxPacket]) {
        for (;;) {
            if (m_bFreshWait) {
                m_bFreshWait = false;
                ssize_t got = ReceiveFromPeer(m_sock, reply, true);
                if (got >= 0) {
                    return got;
                }
                if (got == kNothingReceived) {
                    return kWaitOver;
                }
                if (!PassedOver(errno)) {
                    return -1;
                }
                continue;
            }
            auto left = m_deadline - CClock::now();
            if (left <= CClock::duration::zero()) {
                // Whatever has arrived by the deadline still counts.
                ssize_t got = ReceiveFromPeer(m_sock, reply, false);
                if (got >= 0) {
                    return got;
                }
                return got == kNothingReceived || PassedOver(errno) ? kWaitOver : -1;
            }
            auto leftNs = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            if (WaitForDatagramNs(m_sock, leftNs) == EPortWait::Quiet) {
                continue;  // the deadline has passed (or a signal came): one last look
            }
            ssize_t got = ReceiveFromPeer(m_sock, reply, false);
            if (got >= 0) {
                return got;
            }
            if (got != kNothingReceived && !PassedOver(errno)) {
                return -1;
            }
        }
    }

    SocketHandle m_sock;
    CClock::duration m_wait;
    CProgressPlace m_progress;
    CClock::time_point m_deadline;
    bool m_bFreshWait = false;
    bool m_bShortWaits = false;
    int m_waitsInRow = 0;
    CClock::time_point m_lastHeard;  // the requester's last move
    bool m_bHeardFrom = false;       // an ACK has moved the transfer on
    CDuplicateAckCount m_duplicates;
};

// Sends the OACK until the requester acknowledges it with ACK 0. Returns the
// round trip of the answer to the OACK sent once, zero after a resend.
bool AwaitOptionAck(CRequesterLink* link, std::span<const uint8_t> oack,
                    CClock::duration* roundTrip) {
    CDatagramView packet{oack.data(), oack.size()};
    *roundTrip = CClock::duration::zero();
    for (int sends = 1;; ++sends) {
        if (!link->Send({&packet, 1})) {
            return false;
        }
        CClock::time_point sentAt = CClock::now();
        for (;;) {
            uint16_t block = 0;
            EReply reply = link->Await(sentAt + link->ReplyWait(), true, &block);
            if (reply == EReply::End) {
                return false;
            }
            if (reply == EReply::Expired) {
                if (link->GiveUpAfterWait()) {
                    return false;
                }
                break;
            }
            if (block == 0) {
                if (sends == 1) {
                    *roundTrip = CClock::now() - sentAt;
                }
                link->Progress();
                return true;
            }
        }
    }
}

// The blocks of the window, each kept behind its DATA header from its read
// until its ACK, so that a resend carries the very same bytes, with the time
// it last went out and whether it went out more than once.
class CWindowBlocks {
  public:
    CWindowBlocks(std::size_t blockSize, std::size_t windowSize)
        : m_slotSize(blockSize + kTftpHeaderSize), m_windowSize(windowSize) {}

    // Takes the memory of the window's blocks; false when there is none.
    bool Allocate() {
        m_storage.reset(new (std::nothrow) uint8_t[m_slotSize * m_windowSize]);
        m_slots.resize(m_windowSize);
        return m_storage != nullptr;
    }

    // Reads block `number` (counted from 1, never wrapping) into its slot.
    // Returns its data length, or -1 with errno set.
    ssize_t Read(CBlockReader* reader, uint64_t number) {
        uint8_t* slot = Slot(number);
        ssize_t length = reader->NextBlock({slot + kTftpHeaderSize, m_slotSize - kTftpHeaderSize});
        if (length >= 0) {
            // The header carries the low 16 bits: numbers wrap to 0 past 65535.
            WriteDataHeader(slot, static_cast<uint32_t>(number));
            m_slots[number % m_windowSize] = {
                static_cast<std::size_t>(length) + kTftpHeaderSize, {}, 0};
        }
        return length;
    }

    CDatagramView Packet(uint64_t number) {
        return {Slot(number), m_slots[number % m_windowSize].m_length};
    }
    // Block `number` goes out now.
    void MarkSent(uint64_t number, CClock::time_point now) {
        SlotState& state = m_slots[number % m_windowSize];
        state.m_sentAt = now;
        ++state.m_sends;
    }
    // The round trip of an ACK of block `number` now, or zero when the block
    // went out more than once and the ACK may answer any of its copies.
    CClock::duration RoundTrip(uint64_t number, CClock::time_point now) const {
        const SlotState& state = m_slots[number % m_windowSize];
        return state.m_sends == 1 ? now - state.m_sentAt : CClock::duration::zero();
    }

  private:
    struct SlotState {
        std::size_t m_length = 0;
        CClock::time_point m_sentAt;
        int m_sends = 0;
    };

    uint8_t* Slot(uint64_t number) {
        return m_storage.get() + (number % m_windowSize) * m_slotSize;
    }

    std::size_t m_slotSize;
    std::size_t m_windowSize;
    std::unique_ptr<uint8_t[]> m_storage;
    std::vector<SlotState> m_slots;
};

CPaceDuration ToPace(CClock::duration duration) {
    return std::chrono::duration_cast<CPaceDuration>(duration);
}

// What the progress table shows of a read transfer: the bytes the requester
// has acknowledged, and whether blocks go out for the first time, again, or
// the last of them is on its way. Stores only what changed.
class CSendProgress {
  public:
    CSendProgress(CProgressPlace place, std::size_t blockSize)
        : m_place(place), m_blockSize(blockSize) {}

    void Start() { Show(ETransferState::Sending); }
    // Blocks went out; `bLastOut`: the file's last block among them or before.
    void OnBurst(bool bLastOut) {
        if (!m_bResending && bLastOut) {
            Show(ETransferState::Finishing);
        }
    }
    // Blocks taken for lost go out again.
    void OnRewind() {
        m_bResending = true;
        Show(ETransferState::Resending);
    }
    // An ACK moved the transfer on without a loss.
    void OnProgress(bool bLastOut) {
        m_bResending = false;
        Show(bLastOut ? ETransferState::Finishing : ETransferState::Sending);
    }
    // The file ends with block `number`, `length` bytes long.
    void SetLast(uint64_t number, std::size_t length) {
        m_fileBytes = (number - 1) * m_blockSize + length;
    }
    // Blocks up to `number` have been acknowledged.
    void Acknowledged(uint64_t number) {
        uint64_t bytes = number * m_blockSize;
        m_place.SetBytesDone(bytes < m_fileBytes ? bytes : m_fileBytes);
    }

  private:
    void Show(ETransferState state) {
        if (state != m_state) {
            m_state = state;
            m_place.SetState(state);
        }
    }

    CProgressPlace m_place;
    bool m_bResending = false;
    std::size_t m_blockSize;
    uint64_t m_fileBytes = ~uint64_t{0};
    ETransferState m_state = ETransferState::AwaitingAnswer;
};

// Whether a repeated ACK that arrives now, with the last burst sent at
// `sentAt`, came from the requester's own time-out rather than from the
// network: a copy the network made, or an ACK delayed on the way, follows
// the block within a round trip on a local network.
bool IsRequesterTimeOut(CClock::time_point sentAt) {
    return CClock::now() - sentAt >= kLateRepeatedAck;
}

// What the cycle does after one of its steps.
enum class EStep {
    AwaitMore,  // the wait for a reply goes on
    NextBurst,  // the next burst goes out
    End,        // the transfer is over; its end has been logged or answered
};

// One read transfer from where CSendStart leaves it until its end: the state
// of the cycle as members, each step a method. Used once, by SendFileFrom.
class CSendCycle {
  public:
    CSendCycle(SocketHandle sock, CBlockReader* reader, const CTransferParams& params,
               const CSendStart& start, const char* szPath)
        : m_sock(sock),
          m_pReader(reader),
          m_blockSize(params.m_blockSize),
          m_windowSize(params.m_windowSize),
          m_bPaced(params.m_windowSize > 1),
          m_start(start),
          m_szPath(szPath),
          m_link(sock, params.m_replyWaitMs, start.m_progress),
          m_progress(start.m_progress, params.m_blockSize),
          m_blocks(params.m_blockSize, params.m_windowSize),
          m_pacing(params.m_windowSize, ToPace(m_link.ReplyWait())),
          m_window(params.m_windowSize) {}

    void Run() {
        if (!Begin()) {
            return;
        }
        while (BurstOut() && AwaitReply() == EStep::NextBurst) {
        }
    }

  private:
    // The OACK's answer (unless the start brings it), the window's memory,
    // the pace and the blocks already acknowledged. False when the transfer
    // ends before its first burst.
    bool Begin() {
        CClock::duration oackRoundTrip = m_start.m_firstRoundTrip;
        if (m_start.m_bFirstAcknowledged) {
            m_link.Progress();
            for (int i = 0; i < m_start.m_duplicateAcks; ++i) {
                m_link.NoteDuplicate();
            }
        } else if (!m_start.m_oack.empty() &&
                   !AwaitOptionAck(&m_link, m_start.m_oack, &oackRoundTrip)) {
            return false;
        }
        if (!m_blocks.Allocate()) {
            SendErrorPacket(m_sock, kErrnoCodeBase + ENOMEM);
            return false;
        }
        // Lock step waits its whole reply wait for every ACK; a window goes out
        // paced and is resent on a timer from the round trips measured.
        if (m_bPaced) {
            m_link.UseShortWaits();
            if (oackRoundTrip > CClock::duration::zero()) {
                m_pacing.OnRoundTrip(ToPace(oackRoundTrip));
            }
        }
        m_packets.reserve(m_windowSize);
        m_progress.Start();
        if (m_start.m_bFirstAcknowledged && m_start.m_oack.empty()) {
            // DATA 1 went out before this and has been acknowledged; the reader
            // stands at block 2.
            m_window.Sent();
            m_window.Acknowledge(1);
            m_readUpTo = 1;
            m_progress.Acknowledged(1);
        }
        m_windowStart = m_window.Base();
        return true;
    }

    // Whether the file's last block has gone out (again, after a rewind).
    bool LastOut() const { return m_window.Last() != 0 && m_window.Next() > m_window.Last(); }

    // One burst: the whole window in lock step, else as much as the pace
    // allows; nothing while the transfer settles. False when the transfer is
    // over.
    bool BurstOut() {
        m_packets.clear();
        uint64_t burst = m_bPaced ? m_pacing.Burst() : m_windowSize;
        while (!m_bSettle && m_packets.size() < burst && m_window.MaySend()) {
            uint64_t number = m_window.Next();
            if (number > m_readUpTo && !ReadBlock(number)) {
                return false;
            }
            m_packets.push_back(m_blocks.Packet(number));
            m_window.Sent();
        }
        if (m_packets.empty() || m_bSettle) {
            return true;
        }
        if (!m_link.Send(m_packets)) {
            return false;
        }
        CClock::time_point now = CClock::now();
        m_lastBurstAt = now;
        for (uint64_t number = m_window.Next() - m_packets.size(); number < m_window.Next();
             ++number) {
            m_blocks.MarkSent(number, now);
        }
        m_progress.OnBurst(LastOut());
        return true;
    }

    // Reads block `number` from the file, the first time it goes out. False
    // (answered) when the file cannot be read or has become shorter.
    bool ReadBlock(uint64_t number) {
        ssize_t length = m_blocks.Read(m_pReader, number);
        if (length < 0) {
            SendErrorPacket(m_sock, kErrnoCodeBase + errno);
            return false;
        }
        m_readUpTo = number;
        if (static_cast<std::size_t>(length) < m_blockSize) {
            const uint64_t bytes = (number - 1) * m_blockSize + static_cast<uint64_t>(length);
            if (ShrankWhileSent(m_start.m_fileSize, bytes)) {
                // Its new end is no end of the file the device asked for.
                m_link.EndWith(ETransferState::CutShort);
                ReportShrunkFile(m_sock, m_szPath, bytes, m_start.m_fileSize);
                return false;
            }
            m_window.SetLast(number);
            m_progress.SetLast(number, static_cast<std::size_t>(length));
        }
        return true;
    }

    // Then a reply: within the pause while more of the window is to go,
    // else until the resend timer (or, in lock step, the reply wait) runs out.
    EStep AwaitReply() {
        const bool bWindowOut = !m_bSettle && !m_window.MaySend();
        m_bSettle = false;
        CClock::time_point deadline =
            CClock::now() + (!m_bPaced    ? m_link.ReplyWait()
                             : bWindowOut ? CClock::duration(m_pacing.ResendWait())
                                          : CClock::duration(m_pacing.Pause()));
        // Lock step blocks in recv for its first wait; what follows a stray
        // or a duplicate waits only for what is left of it.
        bool bWholeWait = !m_bPaced;
        for (;;) {
            uint16_t acknowledged = 0;
            EReply reply = m_link.Await(deadline, bWholeWait, &acknowledged);
            bWholeWait = false;
            EStep step = reply == EReply::End       ? EStep::End
                         : reply == EReply::Expired ? OnExpiry(bWindowOut)
                                                    : OnAck(acknowledged);
            if (step != EStep::AwaitMore) {
                return step;
            }
        }
    }

    // The wait ran out: the pause before the next burst, or the resend timer
    // of a window that is all out.
    EStep OnExpiry(bool bWindowOut) {
        if (!bWindowOut) {
            return EStep::NextBurst;  // the pause is over: the next burst
        }
        if (m_link.GiveUpAfterWait()) {
            return EStep::End;
        }
        // Taken for lost: the window again from its first unacknowledged
        // block, at a gentler pace.
        m_pacing.OnResendTimeout();
        m_window.Rewind();
        m_progress.OnRewind();
        m_windowStart = m_window.Base();
        m_bWindowLossFree = false;
        return EStep::NextBurst;
    }

    // The requester acknowledged block `acknowledged` (its low 16 bits).
    EStep OnAck(uint16_t acknowledged) {
        EAckEffect effect = m_window.Acknowledge(acknowledged);
        if (effect == EAckEffect::Previous) {
            return OnRepeatedAck();
        }
        if (effect == EAckEffect::Stale) {
            return EStep::AwaitMore;
        }
        return OnMovedOn();
    }

    // A copy of an ACK already taken. Answering it would make the requester
    // acknowledge twice from then on; an expired wait brings any loss back.
    EStep OnRepeatedAck() {
        m_link.NoteDuplicate();
        if (!m_bPaced && IsRequesterTimeOut(m_lastBurstAt)) {
            // Lock step, and long after the block went out: no copy the
            // network made, but the requester's own time-out after the block
            // was lost. The block goes out again now. Waiting for this side's
            // reply wait instead can lock into step with a requester whose
            // time-out divides it (tftp-hpa with rexmt 1 against 2 s): every
            // resend then meets the requester just as its timer fires, and it
            // drops the block each time.
            m_window.Rewind();
            m_progress.OnRewind();
            return EStep::NextBurst;
        }
        return EStep::AwaitMore;
    }

    // The ACK moved the window on: the transfer is complete, or the next
    // window starts after what the requester has.
    EStep OnMovedOn() {
        m_link.Progress();
        uint64_t acknowledgedNumber = m_window.Base() - 1;
        m_progress.Acknowledged(acknowledgedNumber);
        CClock::duration roundTrip = m_blocks.RoundTrip(acknowledgedNumber, CClock::now());
        if (m_bPaced && roundTrip > CClock::duration::zero()) {
            m_pacing.OnRoundTrip(ToPace(roundTrip));
        }
        if (m_window.Complete()) {
            m_link.LogEnd(IDS_TRANSFER_DONE, m_szPath);
            return EStep::End;
        }
        // Acknowledged short of what went out: the requester reports a gap
        // and waits for the block after its ACK.
        const bool bLoss = m_window.InFlight() > 0;
        if (m_bPaced) {
            // What arrived in order counts from where the window last
            // started; after a resend on the timer the ACK may answer either
            // copy, and proves nothing.
            m_pacing.OnAcknowledged(m_bWindowLossFree ? acknowledgedNumber + 1 - m_windowStart : 0,
                                    bLoss);
        }
        if (bLoss) {
            m_window.Rewind();
            m_progress.OnRewind();
        }
        // The requester has what it acknowledged and nothing after: the next
        // window starts there.
        if (!bLoss) {
            m_progress.OnProgress(LastOut());
        }
        m_windowStart = m_window.Base();
        m_bWindowLossFree = true;
        m_bSettle = m_bPaced && (bLoss || m_pacing.Paced());
        return EStep::NextBurst;
    }

    SocketHandle m_sock;
    CBlockReader* m_pReader;
    const std::size_t m_blockSize;
    const std::size_t m_windowSize;
    // Lock step waits its whole reply wait for every ACK; a window goes out
    // paced and is resent on a timer from the round trips measured.
    const bool m_bPaced;
    const CSendStart& m_start;
    const char* m_szPath;
    CRequesterLink m_link;
    CSendProgress m_progress;
    CWindowBlocks m_blocks;
    CSendPacing m_pacing;
    std::vector<CDatagramView> m_packets;  // the burst going out
    CSendWindow m_window;
    uint64_t m_readUpTo = 0;        // the last block read from the file
    uint64_t m_windowStart = 0;     // where the window now going out began
    bool m_bWindowLossFree = true;  // nothing of it went out on the timer
    // A paced window pauses after each reply before it goes on: the requester
    // has just sent its ACK, and what was already on its way to it still
    // arrives; a block sent at once would meet both and get lost the same way
    // again, and the first block after a gap is the one the requester waits for.
    bool m_bSettle = false;
    CClock::time_point m_lastBurstAt;  // when the last burst went out
};

}  // namespace

ETransferState OutcomeOfEndLine(uint32_t id) {
    switch (id) {
        case IDS_TRANSFER_DONE:
            return ETransferState::Done;
        case IDS_RECEIVE_FAILED:
            return ETransferState::TimedOut;
        case IDS_PEER_ERROR:
            return ETransferState::PeerError;
        default:
            return ETransferState::CutShort;
    }
}

void SendFile(SocketHandle sock, CBlockReader* reader, const CTransferParams& params,
              std::span<const uint8_t> oack, const char* szPath) {
    SendFileFrom(sock, reader, params, {oack, false, {}, 0, {}}, szPath);
}

void SendFileFrom(SocketHandle sock, CBlockReader* reader, const CTransferParams& params,
                  const CSendStart& start, const char* szPath) {
    CSendCycle cycle(sock, reader, params, start, szPath);
    cycle.Run();
}

#pragma GCC diagnostic pop
