// How far each transfer has got, published for a window to show. Every
// transfer, pending or running, holds a place in one table for its whole
// life and stores its progress there with plain atomic stores: no lock, no
// wait, nothing allocated on its path. A reader (the transfers pane) looks at
// the table on a timer; a place's sequence number tells it whether what it
// read belongs to one transfer, so a place that is reused while it reads is
// never shown as a mix of two transfers.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "platform/net_address.h"
#include "platform/program_path.h"

// Where a transfer stands. The last four are how it ended.
enum class ETransferState : uint8_t {
    AwaitingAnswer,  // its OACK went out; the device has not answered it yet
    Sending,         // blocks go out and are acknowledged
    Resending,       // blocks taken for lost go out again
    Receiving,       // an upload: blocks come in and are acknowledged
    Finishing,       // the last block is out (or in) and the end is near
    Done,            // the file went (or was stored) whole
    TimedOut,        // the device stopped answering
    PeerError,       // the device sent an ERROR
    CutShort,        // ended otherwise: a send, a read or a write failed, or
                     // the server had no room for it
};

inline bool IsEndState(ETransferState state) {
    return state >= ETransferState::Done;
}

enum class ETransferDirection : uint8_t {
    ToDevice,    // a read request: the server sends
    FromDevice,  // an upload: the server receives
};

// A size not known (an upload without tsize).
inline constexpr uint64_t kUnknownSize = ~uint64_t{0};

// What a reader sees of one place.
struct CTransferSnapshot {
    uint32_t m_generation = 0;  // changes each time the place is taken again
    ETransferDirection m_direction = ETransferDirection::ToDevice;
    sockaddr_storage m_peer{};     // the requester: IPv4 or IPv6, with its port
    char m_szPath[kMaxPath] = "";  // the full path, cut to what fits
    std::size_t m_nameOffset = 0;  // where the requested name begins in it
    uint64_t m_size = kUnknownSize;
    uint64_t m_bytesDone = 0;  // acknowledged by the device, or received whole
    ETransferState m_state = ETransferState::Sending;
    bool m_bHeld = false;  // the transfer still runs (an ended one may still be read)
    // When it released its place, on the steady clock (0 while it runs).
    int64_t m_endedNs = 0;
};

class CTransferProgress {
  public:
    // A place given up less than this long ago is passed over while the
    // search finds an older one: a window that looks five times a second
    // still sees how the transfer there ended.
    static constexpr std::chrono::milliseconds kReuseDelay{1000};

    // Places are made in chunks as they are first needed, up to `maxPlaces`.
    explicit CTransferProgress(int maxPlaces, std::chrono::nanoseconds reuseDelay = kReuseDelay);
    ~CTransferProgress();
    CTransferProgress(const CTransferProgress&) = delete;
    CTransferProgress& operator=(const CTransferProgress&) = delete;

    // Takes a free place for a new transfer and fills in who it is; returns
    // the place, or -1 when every place is held (the transfer then runs
    // unseen). The search goes round the table from the place after the one
    // taken last and takes the first free place that was never taken or was
    // given up kReuseDelay ago or more; when the free places it meets were
    // all given up more recently, the one given up longest ago of them (it
    // looks at most 64 places past the first free one). Any thread.
    int Claim(ETransferDirection direction, const sockaddr_storage& peer, const char* szPath,
              std::size_t nameOffset, uint64_t size, ETransferState state);
    // The same for an IPv4 requester.
    int Claim(ETransferDirection direction, const sockaddr_in& peer, const char* szPath,
              std::size_t nameOffset, uint64_t size, ETransferState state) {
        return Claim(direction, StorageOf(peer), szPath, nameOffset, size, state);
    }

    // These are for the one thread that owns the transfer at `place` (-1
    // does nothing): atomic release stores (plain stores on x86), nothing more.
    void SetState(int place, ETransferState state);
    void SetBytesDone(int place, uint64_t bytes);
    void SetSize(int place, uint64_t size);
    // The transfer has ended with `outcome` (an end state) unless an end
    // state was already set; the place may be taken again.
    void Release(int place, ETransferState outcome);

    // Reads place `place` into `snapshot`. False when it was never taken or
    // is being taken again right now. When the place still holds generation
    // `knownGeneration`, only what changes while a transfer runs is read and
    // the rest of `snapshot` is left as it is. Any thread.
    bool Read(int place, CTransferSnapshot* snapshot, uint32_t knownGeneration = 0) const;
    // The generation the place holds now, without reading the rest; 0 when
    // never taken. Any thread.
    uint32_t Generation(int place) const;
    // Places made so far (a reader looks at 0 .. Places() - 1). Any thread.
    int Places() const;
    int MaxPlaces() const { return m_maxPlaces; }

  private:
    struct CPlace;
    static constexpr int kChunkPlaces = 256;

    CPlace* Find(int place) const;
    CPlace* MakeChunk(int chunk);

    int m_maxPlaces;
    int64_t m_reuseDelayNs;
    int m_chunks;
    std::atomic<CPlace*>* m_pChunks;    // each kChunkPlaces places, made once
    std::atomic<int> m_places{0};       // places in the chunks made
    std::atomic<unsigned> m_cursor{0};  // where the next search for a free place begins
};

// The table of the server's transfers; it lasts as long as the process.
extern CTransferProgress& g_transferProgress;

// One transfer's place, as the code on its path holds it.
class CProgressPlace {
  public:
    CProgressPlace() = default;
    explicit CProgressPlace(int place) : m_place(place) {}

    int Index() const { return m_place; }
    void SetState(ETransferState state) const { g_transferProgress.SetState(m_place, state); }
    void SetBytesDone(uint64_t bytes) const { g_transferProgress.SetBytesDone(m_place, bytes); }

  private:
    int m_place = -1;
};
