/*
 * Turns looks at the progress table into the rows a pane shows. Sample walks every place made so
 * far, uses Generation to pass over places never taken or already dealt with, and calls Read with
 * the known generation so that a running transfer only has its changing fields read again. A new
 * generation at a place starts a new row at the end. Update then refreshes the row's counts,
 * smoothed speed and time left, and says whether the row stays. m_rows, m_histories and
 * m_rowPlaces stay index-aligned, and each CPlaceSeen::m_row is pointed at its row again after the
 * closing compaction.
 */
#include "tftp/transfer_sampler.h"

#include <cmath>

namespace {

using CClock = CTransferSampler::CClock;

// The speed follows the bytes of the last second or two: quick enough to show
// a stall at once, steady enough to read.
constexpr double kSpeedSmoothingSeconds = 1.5;
// Looks closer together than this add nothing to the speed.
constexpr std::chrono::milliseconds kShortestSpeedInterval{50};

// The place goes in the high 32 bits and the generation in the low 32. For example, place 3 with
// generation 7 gives 0x0000000300000007, so a place taken again yields a different key.
uint64_t KeyOf(int place, uint32_t generation) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(place)) << 32) | generation;
}

// Turns m_endedNs, nanoseconds on the steady clock, into a time point. It is capped at now, so a
// row's linger never begins later than the look itself.
CClock::time_point EndedAt(const CTransferSnapshot& snapshot, CClock::time_point now) {
    if (snapshot.m_endedNs == 0) {
        return now;  // marked as ended but still holding its place
    }
    auto ended = CClock::time_point(
        std::chrono::duration_cast<CClock::duration>(std::chrono::nanoseconds(snapshot.m_endedNs)));
    return std::min(ended, now);
}

}  // namespace

CTransferSampler::CTransferSampler(const CTransferProgress& table, CClock::duration linger)
    : m_table(table), m_linger(linger) {}

void CTransferSampler::Sample(CClock::time_point now) {
    const int places = m_table.Places();
    // The table only ever adds places, so this vector only grows.
    if (m_places.size() < static_cast<std::size_t>(places)) {
        m_places.resize(static_cast<std::size_t>(places));
    }
    // One flag for each row that exists before the look. Rows added below push their own flag, so
    // the flags stay aligned with m_rows.
    std::vector<bool> keep(m_rows.size(), true);
    for (int place = 0; place < places; ++place) {
        CPlaceSeen& seen = m_places[static_cast<std::size_t>(place)];
        const uint32_t generation = m_table.Generation(place);
        // The same generation with no row means its row was already removed, or it was never shown
        // because it ended too long ago. Either way nothing more is read.
        if (generation == 0 || (generation == seen.m_generation && seen.m_row < 0)) {
            continue;  // never taken, or its transfer was dealt with
        }
        // A generation of 0 forces a full read. Passing the known generation lets Read leave the
        // path, peer and direction already in seen.m_snapshot.
        const uint32_t known = generation == seen.m_generation ? generation : 0;
        if (!m_table.Read(place, &seen.m_snapshot, known)) {
            continue;  // being taken right now: the next look sees it
        }
        const CTransferSnapshot& snapshot = seen.m_snapshot;
        if (snapshot.m_generation != seen.m_generation) {
            // Another transfer has the place now; the one whose row it was
            // has ended without being seen to end.
            if (seen.m_row >= 0 && seen.m_row < static_cast<int>(keep.size())) {
                keep[static_cast<std::size_t>(seen.m_row)] = false;
            }
            seen.m_generation = snapshot.m_generation;
            seen.m_row = -1;
            // A transfer that had already ended a full linger before this look gets no row at all.
            if (IsEndState(snapshot.m_state) && now - EndedAt(snapshot, now) >= m_linger) {
                continue;  // ended before this look, long enough ago to be gone
            }
            CTransferRow row;
            row.m_key = KeyOf(place, snapshot.m_generation);
            row.m_direction = snapshot.m_direction;
            row.m_peer = snapshot.m_peer;
            row.m_path = snapshot.m_szPath;
            row.m_nameOffset = snapshot.m_nameOffset;
            // The row is appended, so rows stay in the order their transfers were first seen.
            seen.m_row = static_cast<int>(m_rows.size());
            m_rows.push_back(std::move(row));
            m_histories.emplace_back();
            m_rowPlaces.push_back(place);
            keep.push_back(true);
        }
        const auto index = static_cast<std::size_t>(seen.m_row);
        keep[index] = Update(&m_rows[index], &m_histories[index], snapshot, now);
    }

    // Rows that went leave no gaps; the places learn where their rows are now.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const int place = m_rowPlaces[i];
        CPlaceSeen& seen = m_places[static_cast<std::size_t>(place)];
        if (!keep[i]) {
            // The place may already point at a newer row made earlier in this look. In that case
            // the removed row must not clear it.
            if (seen.m_row == static_cast<int>(i)) {
                seen.m_row = -1;
            }
            continue;
        }
        // Entries move only once a gap has opened. Before the first removed row, each row stays
        // where it is.
        if (kept != i) {
            m_rows[kept] = std::move(m_rows[i]);
            m_histories[kept] = m_histories[i];
            m_rowPlaces[kept] = place;
        }
        seen.m_row = static_cast<int>(kept);
        ++kept;
    }
    m_rows.resize(kept);
    m_histories.resize(kept);
    m_rowPlaces.resize(kept);
}

bool CTransferSampler::Update(CTransferRow* row, CRowHistory* history,
                              const CTransferSnapshot& snapshot, CClock::time_point now) const {
    row->m_size = snapshot.m_size;
    row->m_bytesDone = snapshot.m_bytesDone;
    row->m_state = snapshot.m_state;
    // The linger is counted from the end time recorded the first time the end is seen. For
    // example, with a 3 s linger, the row stays at 2.9 s after the end and goes at 3 s.
    if (IsEndState(snapshot.m_state)) {
        if (!history->m_bEnded) {
            history->m_bEnded = true;
            history->m_endedAt = EndedAt(snapshot, now);
        }
        row->m_bytesPerSecond = -1;
        row->m_secondsLeft = -1;
        return now - history->m_endedAt < m_linger;
    }

    // The first look only sets the baseline, so the speed stays at -1 until a second look.
    if (!history->m_bSampled) {
        history->m_bSampled = true;
        history->m_sampledAt = now;
        history->m_bytesAt = snapshot.m_bytesDone;
    } else if (now - history->m_sampledAt >= kShortestSpeedInterval) {
        const double seconds = std::chrono::duration<double>(now - history->m_sampledAt).count();
        // A count below the baseline is treated as no growth, so the rate is never negative.
        const double grown = snapshot.m_bytesDone >= history->m_bytesAt
                                 ? static_cast<double>(snapshot.m_bytesDone - history->m_bytesAt)
                                 : 0.0;
        const double rate = grown / seconds;
        if (row->m_bytesPerSecond < 0) {
            row->m_bytesPerSecond = rate;
        } else {
            // The weight grows with the gap between looks. A 0.2 s gap gives 1 - e^(-0.2/1.5) ≈
            // 0.125, and a 1.5 s gap gives about 0.632, so the smoothing spans about the same time
            // however often the pane looks.
            const double weight = 1.0 - std::exp(-seconds / kSpeedSmoothingSeconds);
            row->m_bytesPerSecond += (rate - row->m_bytesPerSecond) * weight;
        }
        history->m_sampledAt = now;
        history->m_bytesAt = snapshot.m_bytesDone;
    }
    row->m_secondsLeft = -1;
    // The time left is shown only with a known size, a count not past it, and a positive speed.
    // For example, 1,000,000 bytes with 400,000 done at 200,000 B/s gives 3 s.
    if (snapshot.m_size != kUnknownSize && snapshot.m_bytesDone <= snapshot.m_size &&
        row->m_bytesPerSecond > 0) {
        row->m_secondsLeft =
            static_cast<double>(snapshot.m_size - snapshot.m_bytesDone) / row->m_bytesPerSecond;
    }
    return true;
}
