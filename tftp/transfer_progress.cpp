#include "tftp/transfer_progress.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "tftp/admission_limits.h"

namespace {

constexpr std::size_t kPathWords = (kMaxPath + 7) / 8;
// Once a search has found a free place, it looks at most this many places
// further for one given up longer ago: a table whose free places were all
// given up just now (a flood that passes through it) costs each claim a
// bounded look, not the whole table.
constexpr int kPlacesLookedAtAfterFirst = 64;

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// When a place is given up: the steady clock, but later than every stamp
// given before, so that places given up within one tick of a coarse clock
// (Windows' ticks are up to 15.6 ms) keep the order they were given up in.
int64_t EndStampNs() {
    static std::atomic<int64_t> last{0};
    const int64_t now = SteadyNs();
    int64_t previous = last.load(std::memory_order_relaxed);
    for (;;) {
        const int64_t stamp = std::max(now, previous + 1);
        if (last.compare_exchange_weak(previous, stamp, std::memory_order_relaxed)) {
            return stamp;
        }
    }
}

}  // namespace

// One place. Every field is an atomic, so a reader that races a writer reads
// old or new values, never torn ones; the sequence number tells it whether the
// values it read belong together. Every store after the claim's odd sequence
// number is a release and every load of the reader an acquire: a reader that
// sees any value written after a claim began then sees the sequence number
// move when it looks again (plain moves on x86, no fences). The counters the
// transfer stores on every acknowledgement come first, on a cache line of
// their own.
struct CTransferProgress::CPlace {
    alignas(64) std::atomic<uint64_t> m_bytesDone{0};
    std::atomic<uint64_t> m_size{kUnknownSize};
    std::atomic<uint8_t> m_state{0};
    // Held from Claim to Release; set inside the claim's odd sequence.
    std::atomic<bool> m_bHeld{false};
    std::atomic<int64_t> m_endedNs{0};

    // Odd while a claimer writes who the transfer is; two more at each claim.
    alignas(64) std::atomic<uint32_t> m_sequence{0};
    // The requester's address as its key holds it: an IPv6 address's two
    // halves, or an IPv4 address in m_addressLow; the port in network order;
    // a link-local address's zone.
    std::atomic<uint64_t> m_addressHigh{0};
    std::atomic<uint64_t> m_addressLow{0};
    std::atomic<uint16_t> m_family{0};
    std::atomic<uint16_t> m_port{0};
    std::atomic<uint32_t> m_scope{0};
    std::atomic<uint8_t> m_direction{0};
    std::atomic<uint16_t> m_nameOffset{0};
    std::atomic<uint64_t> m_path[kPathWords]{};
};

// Never destroyed: transfer threads are not waited for, and one may still
// release its place while the process runs its static destructors.
CTransferProgress& g_transferProgress =
    *new CTransferProgress(kMaxPendingTransfers + kMaxRunningTransfers);

CTransferProgress::CTransferProgress(int maxPlaces, std::chrono::nanoseconds reuseDelay)
    : m_maxPlaces(std::max(maxPlaces, 1)),
      m_reuseDelayNs(reuseDelay.count()),
      m_chunks((m_maxPlaces + kChunkPlaces - 1) / kChunkPlaces),
      m_pChunks(new std::atomic<CPlace*>[static_cast<std::size_t>(m_chunks)]) {
    for (int i = 0; i < m_chunks; ++i) {
        m_pChunks[i].store(nullptr, std::memory_order_relaxed);
    }
}

CTransferProgress::~CTransferProgress() {
    for (int i = 0; i < m_chunks; ++i) {
        delete[] m_pChunks[i].load(std::memory_order_relaxed);
    }
    delete[] m_pChunks;
}

CTransferProgress::CPlace* CTransferProgress::Find(int place) const {
    if (place < 0 || place >= m_chunks * kChunkPlaces) {
        return nullptr;
    }
    CPlace* chunk = m_pChunks[place / kChunkPlaces].load(std::memory_order_acquire);
    return chunk ? chunk + place % kChunkPlaces : nullptr;
}

CTransferProgress::CPlace* CTransferProgress::MakeChunk(int chunk) {
    CPlace* made = new CPlace[kChunkPlaces];
    CPlace* expected = nullptr;
    if (m_pChunks[chunk].compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        m_places.fetch_add(kChunkPlaces, std::memory_order_release);
        return made;
    }
    // Another claimer made it first.
    delete[] made;
    return expected;
}

int CTransferProgress::Claim(ETransferDirection direction, const sockaddr_storage& peer,
                             const char* szPath, std::size_t nameOffset, uint64_t size,
                             ETransferState state) {
    const int64_t now = SteadyNs();
    int taken = -1;
    uint32_t sequence = 0;  // the even number the claim found
    for (;;) {
        const int places = std::min(Places(), m_maxPlaces);
        const unsigned start = m_cursor.load(std::memory_order_relaxed);
        int chosen = -1;
        int64_t chosenEnded = 0;
        int lookedAt = 0;  // since the first free place
        for (int i = 0; i < places && lookedAt <= kPlacesLookedAtAfterFirst; ++i) {
            if (chosen >= 0) {
                ++lookedAt;
            }
            const int candidate = static_cast<int>((start + static_cast<unsigned>(i)) %
                                                   static_cast<unsigned>(places));
            CPlace* place = Find(candidate);
            // Held, or being claimed by another thread right now.
            if (!place || place->m_bHeld.load(std::memory_order_relaxed) ||
                (place->m_sequence.load(std::memory_order_relaxed) & 1) != 0) {
                continue;
            }
            const int64_t ended = place->m_endedNs.load(std::memory_order_relaxed);
            const bool bRecent = ended != 0 && now - ended < m_reuseDelayNs;
            if (chosen < 0 || !bRecent || ended < chosenEnded) {
                chosen = candidate;
                chosenEnded = ended;
            }
            if (!bRecent) {
                break;
            }
        }
        if (chosen < 0) {
            // Every place is held: more are made, up to the most there may be.
            const int chunk = places / kChunkPlaces;
            if (places >= m_maxPlaces || chunk >= m_chunks) {
                return -1;
            }
            MakeChunk(chunk);
            continue;
        }
        // The claim is the sequence number turning odd: a place free at an
        // even number that has not moved since is free still (every claim
        // moves it, and a release only ends a claim). The held flag is set
        // inside the odd sequence, so a reader never sees the place held
        // while it still reads the transfer that was there before.
        CPlace& candidate = *Find(chosen);
        uint32_t even = candidate.m_sequence.load(std::memory_order_acquire);
        if ((even & 1) == 0 && !candidate.m_bHeld.load(std::memory_order_acquire) &&
            candidate.m_sequence.compare_exchange_strong(even, even + 1,
                                                         std::memory_order_acquire)) {
            taken = chosen;
            sequence = even;
            m_cursor.store(static_cast<unsigned>(taken) + 1, std::memory_order_relaxed);
            break;
        }
        // Another claimer took it first: search again.
    }

    CPlace& place = *Find(taken);
    place.m_bytesDone.store(0, std::memory_order_release);
    place.m_endedNs.store(0, std::memory_order_release);
    place.m_size.store(size, std::memory_order_release);
    place.m_state.store(static_cast<uint8_t>(state), std::memory_order_release);
    const CPeerKey key = PeerKeyOf(peer);
    place.m_addressHigh.store(key.m_high, std::memory_order_release);
    place.m_addressLow.store(key.m_low, std::memory_order_release);
    place.m_family.store(key.m_family, std::memory_order_release);
    place.m_port.store(key.m_port, std::memory_order_release);
    place.m_scope.store(key.m_scope, std::memory_order_release);
    place.m_direction.store(static_cast<uint8_t>(direction), std::memory_order_release);
    char path[kPathWords * 8] = {};
    std::size_t length = szPath ? std::min(std::strlen(szPath), sizeof path - 1) : 0;
    std::memcpy(path, szPath ? szPath : "", length);
    for (std::size_t word = 0; word < kPathWords; ++word) {
        uint64_t value = 0;
        std::memcpy(&value, path + word * 8, 8);
        place.m_path[word].store(value, std::memory_order_release);
    }
    place.m_nameOffset.store(static_cast<uint16_t>(std::min(nameOffset, length)),
                             std::memory_order_release);
    place.m_bHeld.store(true, std::memory_order_release);

    place.m_sequence.store(sequence + 2, std::memory_order_release);
    return taken;
}

void CTransferProgress::SetState(int place, ETransferState state) {
    if (CPlace* found = Find(place)) {
        found->m_state.store(static_cast<uint8_t>(state), std::memory_order_release);
    }
}

void CTransferProgress::SetBytesDone(int place, uint64_t bytes) {
    if (CPlace* found = Find(place)) {
        found->m_bytesDone.store(bytes, std::memory_order_release);
    }
}

void CTransferProgress::SetSize(int place, uint64_t size) {
    if (CPlace* found = Find(place)) {
        found->m_size.store(size, std::memory_order_release);
    }
}

void CTransferProgress::Release(int place, ETransferState outcome) {
    CPlace* found = Find(place);
    if (!found) {
        return;
    }
    auto current = static_cast<ETransferState>(found->m_state.load(std::memory_order_relaxed));
    if (!IsEndState(current)) {
        found->m_state.store(static_cast<uint8_t>(outcome), std::memory_order_release);
    }
    found->m_endedNs.store(EndStampNs(), std::memory_order_release);
    found->m_bHeld.store(false, std::memory_order_release);
}

bool CTransferProgress::Read(int place, CTransferSnapshot* snapshot,
                             uint32_t knownGeneration) const {
    const CPlace* found = Find(place);
    if (!found) {
        return false;
    }
    // A claim in the middle of the read shows as a sequence number that is
    // odd or has moved on; try again a few times, then leave it for the next look.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const uint32_t before = found->m_sequence.load(std::memory_order_acquire);
        if (before == 0) {
            return false;
        }
        if (before & 1) {
            continue;
        }
        snapshot->m_bytesDone = found->m_bytesDone.load(std::memory_order_acquire);
        snapshot->m_size = found->m_size.load(std::memory_order_acquire);
        snapshot->m_state =
            static_cast<ETransferState>(found->m_state.load(std::memory_order_acquire));
        snapshot->m_bHeld = found->m_bHeld.load(std::memory_order_acquire);
        snapshot->m_endedNs = found->m_endedNs.load(std::memory_order_acquire);
        if (before / 2 == knownGeneration) {
            if (found->m_sequence.load(std::memory_order_relaxed) != before) {
                continue;
            }
            return true;
        }
        const CPeerKey key{found->m_addressHigh.load(std::memory_order_acquire),
                           found->m_addressLow.load(std::memory_order_acquire),
                           found->m_port.load(std::memory_order_acquire),
                           found->m_family.load(std::memory_order_acquire),
                           found->m_scope.load(std::memory_order_acquire)};
        snapshot->m_peer = AddressOfKey(key);
        snapshot->m_direction =
            static_cast<ETransferDirection>(found->m_direction.load(std::memory_order_acquire));
        snapshot->m_nameOffset = found->m_nameOffset.load(std::memory_order_acquire);
        char path[kPathWords * 8];
        for (std::size_t word = 0; word < kPathWords; ++word) {
            uint64_t value = found->m_path[word].load(std::memory_order_acquire);
            std::memcpy(path + word * 8, &value, 8);
        }
        if (found->m_sequence.load(std::memory_order_relaxed) != before) {
            continue;
        }
        path[sizeof path - 1] = '\0';
        std::size_t length = std::min(std::strlen(path), sizeof snapshot->m_szPath - 1);
        std::memcpy(snapshot->m_szPath, path, length);
        snapshot->m_szPath[length] = '\0';
        snapshot->m_nameOffset = std::min(snapshot->m_nameOffset, length);
        snapshot->m_generation = before / 2;
        return true;
    }
    return false;
}

uint32_t CTransferProgress::Generation(int place) const {
    const CPlace* found = Find(place);
    return found ? found->m_sequence.load(std::memory_order_acquire) / 2 : 0;
}

int CTransferProgress::Places() const {
    return m_places.load(std::memory_order_acquire);
}
