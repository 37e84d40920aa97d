// The bound on transfers in flight: which transfers hold one of the server's
// places, and which requester has not yet shown that it is there.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

// Transfers that may run at once. Each holds a thread, a socket and a file,
// a few kilobytes of its own, and up to a 1 MiB window buffer when options
// are answered: 256 of them stay within 512 descriptors and about 256 MiB at
// the very worst, far more than the devices of one network fetch at once.
inline constexpr int kMaxTransfers = 256;
// Places one requester address may hold. A device that floods the server
// (or a forged flood from one address) fills its own share and is refused
// beyond it, while every other device still finds places; a bench machine
// fetching many files side by side has room to spare.
inline constexpr int kMaxTransfersPerRequester = 64;
// Transfers cut short to make room that may still be on their way out (a
// thread that has yet to notice); beyond them, requests are refused.
inline constexpr int kMaxEndingTransfers = 64;

// One admitted transfer's place. Owned by the table; handed to the transfer
// thread, which gives it back with Release.
struct CTransferTicket {
    bool m_bUsed = false;          // guarded by the table's lock
    bool m_bHolding = false;       // counts towards the places; guarded
    bool m_bAcknowledged = false;  // guarded
    int m_sock = -1;               // the transfer's socket once attached; guarded
    uint32_t m_requester = 0;      // the requester's IPv4 address; guarded
    uint64_t m_admitted = 0;       // admission order; guarded
    std::atomic<bool> m_bCutShort{false};
};

enum class EAdmission {
    Admitted,   // a place was free
    Displaced,  // the oldest transfer whose requester never answered was cut short for it
    Refused,    // every place is held (or too many are still ending), or the
                // requester holds its whole share
};

class CTransferSlots {
  public:
    CTransferSlots(int places = kMaxTransfers, int maxEnding = kMaxEndingTransfers,
                   int perRequester = kMaxTransfersPerRequester);

    // Takes a place for a new transfer from `requester` (its IPv4 address),
    // unless that requester already holds its share. When all are held and `bMayDisplace`
    // is set, the oldest transfer whose requester has acknowledged nothing yet
    // is cut short and its place goes to the new one: a requester that never
    // answers (a forged address, a flood) holds a place only until newer
    // requests need it, while a real client acknowledges within a round trip
    // and keeps its place. Returns the ticket in *ticket (null when refused).
    // Safe to call from any thread (the listener calls it).
    EAdmission Admit(uint32_t requester, bool bMayDisplace, CTransferTicket** ticket);

    // The transfer's socket, so that cutting it short wakes a wait on it.
    // Until Detach, the socket must stay open. Transfer thread only.
    void Attach(CTransferTicket* ticket, int sock);
    // Before the transfer closes its socket. Transfer thread only.
    void Detach(CTransferTicket* ticket);
    // The requester has acknowledged something: the transfer keeps its place
    // to the end. Transfer thread only.
    void MarkAcknowledged(CTransferTicket* ticket);
    // Gives the place (or the ending count) back as the transfer ends.
    // Transfer thread only; the ticket is not used afterwards.
    void Release(CTransferTicket* ticket);

    // Places held and transfers cut short still ending. Any thread.
    int Holding() const;
    int Ending() const;

  private:
    mutable std::mutex m_lock;
    std::unique_ptr<CTransferTicket[]> m_pTickets;  // places + maxEnding tickets
    int m_ticketCount;
    int m_places;
    int m_perRequester;
    int m_holding = 0;          // guarded by m_lock
    int m_ending = 0;           // guarded by m_lock
    uint64_t m_admissions = 0;  // guarded by m_lock
};

// True when the transfer holding `ticket` has been cut short to make room;
// false for a null ticket. Any thread.
inline bool IsCutShort(const CTransferTicket* ticket) {
    return ticket && ticket->m_bCutShort.load(std::memory_order_acquire);
}

// The server's table of transfers in flight; it lasts as long as the process.
extern CTransferSlots& g_transferSlots;
