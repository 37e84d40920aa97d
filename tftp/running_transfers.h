// Read transfers whose requester has acknowledged, each on a thread of its
// own: how many run, and for which requesters.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "tftp/pending_table.h"

// A running transfer holds a thread, a socket and a file, and up to a 1 MiB
// window buffer when options are answered. Only memory and descriptors bound
// them: the listener sets the bound from the descriptors the process may open.
class CRunningTransfers {
  public:
    // At most `capacity` at once.
    void SetCapacity(int capacity);
    // Counts a transfer for `requester` (see RequesterKey) as running; false
    // when as many as allowed already run. Any thread.
    bool TryAdd(const CRequesterKey& requester);
    // The transfer for `requester` has answered its last packet: a request
    // from that address and port is a new one from now on, while the
    // transfer still counts until it has ended (EndTransfer). Any thread.
    void ReleaseRequester(const CRequesterKey& requester);
    // A transfer whose requester was released has ended. Any thread.
    void EndTransfer();
    // Both: the transfer for `requester` has ended. Any thread.
    void Remove(const CRequesterKey& requester);
    // Whether a transfer for `requester` runs now. Any thread.
    bool Has(const CRequesterKey& requester) const;
    int Count() const;

    // Uploads at once, pending or running: at most `capacity`.
    void SetUploadCapacity(int capacity);
    // Takes a place for an upload; false when as many as allowed are held.
    // Any thread.
    bool TakeUploadPlace();
    // An upload has ended. Any thread.
    void ReturnUploadPlace();

  private:
    mutable std::mutex m_lock;
    std::unordered_map<CRequesterKey, int, CPeerKeyHash> m_byRequester;  // guarded by m_lock
    int m_count = 0;                                                     // guarded
    int m_capacity = 1 << 30;                                            // guarded
    int m_uploads = 0;                                                   // guarded
    int m_uploadCapacity = 1 << 30;                                      // guarded
};

// The server's running transfers; it lasts as long as the process.
extern CRunningTransfers& g_runningTransfers;

// A running transfer's hold on its requester in g_runningTransfers: while it
// lasts, a request from the same address and port is taken for a copy of the
// one being served. Used by one thread at a time.
class CRequesterHold {
  public:
    CRequesterHold() = default;  // holds nothing
    // For a requester that g_runningTransfers.TryAdd counted.
    explicit CRequesterHold(const CRequesterKey& requester)
        : m_requester(requester), m_bHeld(true) {}
    CRequesterHold(const CRequesterHold&) = delete;
    CRequesterHold& operator=(const CRequesterHold&) = delete;
    CRequesterHold& operator=(CRequesterHold&& other) noexcept {
        m_requester = other.m_requester;
        m_bHeld = other.m_bHeld;
        other.m_bHeld = false;
        return *this;
    }

    // The transfer's last packet is answered: the requester may ask anew.
    // Later calls do nothing.
    void Release() {
        if (m_bHeld) {
            m_bHeld = false;
            g_runningTransfers.ReleaseRequester(m_requester);
        }
    }

  private:
    CRequesterKey m_requester;
    bool m_bHeld = false;
};
