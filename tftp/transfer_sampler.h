// The rows a transfers pane shows, made from looks at the progress table on a
// timer: one row per transfer, with the speed and the time left worked out
// from how the bytes grew between looks. A transfer that has ended keeps its
// row, marked with how it ended, for a few seconds after it ended.
// No toolkit here: a shell of any kind puts the rows on screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "tftp/transfer_progress.h"

struct CTransferRow {
    uint64_t m_key = 0;  // the place and its generation: one transfer
    ETransferDirection m_direction = ETransferDirection::ToDevice;
    sockaddr_storage m_peer{};     // the requester: IPv4 or IPv6, with its port
    std::string m_path;            // the full path
    std::size_t m_nameOffset = 0;  // where the requested name begins in it
    uint64_t m_size = kUnknownSize;
    uint64_t m_bytesDone = 0;
    ETransferState m_state = ETransferState::Sending;
    double m_bytesPerSecond = -1;  // the current speed; -1 until it is known
    double m_secondsLeft = -1;     // -1 when not known (no size, no speed, ended)

    const char* Name() const { return m_path.c_str() + m_nameOffset; }
};

class CTransferSampler {
  public:
    using CClock = std::chrono::steady_clock;

    // How long an ended transfer's row stays.
    static constexpr std::chrono::seconds kEndedRowLinger{3};

    explicit CTransferSampler(const CTransferProgress& table,
                              CClock::duration linger = kEndedRowLinger);

    // Looks at the table once, at `now`. Rows of transfers seen for the first
    // time are added at the end, rows whose linger is over are removed.
    void Sample(CClock::time_point now);

    // In the order the transfers were first seen.
    const std::vector<CTransferRow>& Rows() const { return m_rows; }

  private:
    struct CRowHistory {
        CClock::time_point m_sampledAt;
        uint64_t m_bytesAt = 0;
        bool m_bSampled = false;
        CClock::time_point m_endedAt;  // when its row's linger began
        bool m_bEnded = false;
    };
    // What the sampler knows of one place of the table.
    struct CPlaceSeen {
        uint32_t m_generation = 0;  // the transfer it dealt with last
        int m_row = -1;             // its row, or -1 when it has none (any more)
        CTransferSnapshot m_snapshot;
    };

    // Updates the row of place `place` from `snapshot`; false when the row
    // is to go.
    bool Update(CTransferRow* row, CRowHistory* history, const CTransferSnapshot& snapshot,
                CClock::time_point now) const;

    const CTransferProgress& m_table;
    CClock::duration m_linger;
    std::vector<CPlaceSeen> m_places;
    std::vector<CTransferRow> m_rows;
    std::vector<CRowHistory> m_histories;  // beside m_rows
    std::vector<int> m_rowPlaces;          // beside m_rows
};
