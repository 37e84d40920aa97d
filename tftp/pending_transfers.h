// Read transfers between their first packet and their requester's first
// acknowledgement. They cost no thread: the listener sends their first
// packet (DATA 1, or the OACK), watches their sockets and their time-outs,
// and hands each one whose requester answers to a transfer thread. A request
// from a forged address or a flood thus costs a socket, a file and one or two
// packets for a short while, and nothing more.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/socket_handle.h"
#include "platform/upload_file.h"
#include "platform/wait_set.h"
#include "tftp/busy_refusals.h"
#include "tftp/pending_table.h"
#include "tftp/rate_limit.h"
#include "tftp/read_request.h"
#include "tftp/running_transfers.h"
#include "tftp/transfer_progress.h"

// Pending transfers given up unheard that are logged line by line a second.
inline constexpr int kUnheardLinesPerSecond = 20;

// A repeated request brings the first packet again only this long after it
// last went out: a client asks again after a time-out of its own (a second
// or more), while a copy the network made arrives at once, and a second OACK
// on the same port makes some clients (atftp) give up.
inline constexpr std::chrono::milliseconds kRepeatResendGap{100};

// One transfer whose requester has not yet answered its first packet: a read
// transfer waiting for its first ACK, or an upload (m_bUpload) that has sent
// ACK 0 or its OACK and waits for DATA 1.
struct CPendingTransfer {
    CPreparedRead m_read;  // an upload's requester, path and options too (no file)
    bool m_bUpload = false;
    bool m_bUploadPlace = false;  // holds one of g_runningTransfers' upload places
    CUploadFile m_upload;
    std::vector<uint8_t> m_firstData;  // an upload's DATA 1, once it came
    CSocket m_sock;                    // connected to the requester
    CRequesterKey m_requester;
    CRequesterHold m_hold;      // once it runs: its requester in g_runningTransfers
    CProgressPlace m_progress;  // its place in the progress table
    // The first packet: the OACK when options were answered, else DATA 1.
    bool m_bDataOne = false;
    bool m_bDataOneLast = false;  // DATA 1 holds the whole file
    uint8_t m_dataOne[kTftpHeaderSize + kTftpBlockSize];
    std::size_t m_firstLength = 0;
    int m_sends = 0;                                    // of the first packet, repeats included
    int m_duplicateAcks = 0;                            // ACKs of block 0 while DATA 1 waited
    std::chrono::steady_clock::time_point m_sentAt;     // its last send
    std::chrono::steady_clock::time_point m_startedAt;  // its first send
    // The datagram that asked for it, to know a repeat of it.
    std::size_t m_requestLength = 0;
    uint8_t m_request[kTftpMaxPacket];

    const uint8_t* FirstPacket() const {
        return m_bDataOne ? m_dataOne : m_read.m_negotiation.m_oack;
    }
};

// Closes the transfer's file and socket; an upload's file is abandoned and
// its place returned, its place in the progress table is given up, and its
// requester, if it was running, may ask anew.
void ClosePendingTransfer(CPendingTransfer* transfer);

// Starts a transfer thread for a transfer whose requester acknowledged its
// first packet (`roundTrip`: that packet's round trip, zero when unknown).
// Returns true when the thread took it over; false leaves it with the caller.
using CProvenStarter = bool (*)(std::unique_ptr<CPendingTransfer>& transfer,
                                std::chrono::steady_clock::duration roundTrip);

// Owned and used by one thread (the listener).
class CPendingTransfers {
  public:
    using CClock = std::chrono::steady_clock;

    // `places` transfers at once, `perAddress` of them for one address; one
    // gives its place to a newer request once it is `minAge` old. Sockets are
    // watched in `waitSet`, tagged with the place and its generation. `refusals` takes the
    // transfers turned away; `starter` takes those whose requester answered.
    CPendingTransfers(int places, int perAddress, CClock::duration minAge, CWaitSet* waitSet,
                      CBusyRefusals* refusals, CProvenStarter starter);
    ~CPendingTransfers();
    CPendingTransfers(const CPendingTransfers&) = delete;
    CPendingTransfers& operator=(const CPendingTransfers&) = delete;

    // Whether a new request from `requester` may have a place now.
    EPendingAdmission Admit(const CRequesterKey& requester) const;
    // A request came from the requester of a pending transfer. The very same
    // request again brings the first packet again at once, if it may still
    // go out (see Expire) and last went out kRepeatResendGap ago or more;
    // true. A different one means the requester changed its mind: the
    // pending transfer ends unlogged (counted with the dropped requests) and
    // false says the request is to be taken as a new one.
    bool OnRepeatedRequest(const CRequesterKey& requester, const uint8_t* datagram,
                           std::size_t length);
    // Sends the first packet of `transfer` (its file open, its socket
    // connected) and gives it a place, after Admit said Admitted or Evicting.
    void Start(std::unique_ptr<CPendingTransfer> transfer, const uint8_t* datagram,
               std::size_t length);

    // Wait-set tags: the place and its generation, never kListenerTag.
    static constexpr uint64_t kListenerTag = ~uint64_t{0};
    // The IPv6 port's, never a place's either.
    static constexpr uint64_t kListener6Tag = ~uint64_t{0} - 1;
    // A socket of a pending transfer is readable.
    void OnEvent(uint64_t tag);
    // Resends and gives up what has waited long enough. The first packet
    // goes out again after one reply wait, and that is all: its requester is
    // unproven, and a writer that lost its DATA 1 starts its own time-out
    // afresh on every packet it does not expect (tftp-hpa does), so more
    // ACKs 0 would keep it from ever sending DATA 1 again. A read gives up
    // one reply wait after that; an upload keeps listening as long as the
    // running stage would (kMaxReplyWaits default waits from its first
    // send) for the DATA 1 the writer sends on its own timer.
    // Returns how long until the next one is due (at most `longest`).
    CClock::duration Expire(CClock::duration longest);
    int Count() const { return m_table.Count(); }

  private:
    // Ends the transfer at `place`: it leaves the table and the socket and
    // file close (unless it was handed to a thread).
    void Remove(int place);
    // Sends the first packet; false when it did not go out whole.
    bool SendFirst(CPendingTransfer* transfer);
    // The requester acknowledged the first packet.
    void OnAcknowledged(int place);
    // The socket of a pending upload is readable: DATA 1 hands it on.
    void OnUploadEvent(int place);
    // When the first packet is due again.
    CClock::time_point Deadline(const CPendingTransfer& transfer) const;
    // When the transfer gives up, once the first packet has gone out for
    // the last time on its own.
    CClock::time_point ListenEnd(const CPendingTransfer& transfer) const;
    // How often the first packet may go out in all: repeats of the request
    // bring it again too (an upload's writer evidently never got it), up to
    // as many times as the running stage would send an ACK.
    static int SendsAllowed(const CPendingTransfer& transfer) {
        return transfer.m_bUpload ? kMaxReplyWaits : kMaxFirstWaits;
    }

    CPendingTable m_table;
    std::vector<std::unique_ptr<CPendingTransfer>> m_transfers;  // by place
    std::vector<uint32_t> m_generations;                         // by place
    CWaitSet* m_pWaitSet;
    CBusyRefusals* m_pRefusals;
    CProvenStarter m_starter;
    // Transfers given up unheard are logged line by line at this rate; more
    // (a flood's requests whose places no newer one took) are counted with
    // the refusals.
    CRateLimit m_unheardLines{kUnheardLinesPerSecond};
    std::vector<uint8_t> m_uploadBuffer;  // an upload's DATA 1 as it arrives
};
