// Where a windowed read transfer stands: the blocks acknowledged, those sent
// and not yet acknowledged, and what one ACK from the requester does to them.
// Plain arithmetic, no sockets, so that every edge of the 16-bit block
// numbers can be tried in a test.
#pragma once

#include <algorithm>
#include <cstdint>

// The largest window this server agrees to. An ACK carries only the low 16
// bits of a block number: with at most 32768 blocks in flight, every ACK of a
// block in flight differs from every ACK of a block up to 32768 behind them,
// so an old ACK is never taken for a new one.
inline constexpr uint64_t kMaxWindowBlocks = 32768;

enum class EAckEffect {
    Moved,     // it acknowledged blocks in flight: the window moved on
    Previous,  // the block just before the window again: a duplicate
    Stale,     // an older block, or one that was never sent: nothing to do
};

class CSendWindow {
  public:
    // `size`: blocks that may be in flight, 1 to kMaxWindowBlocks.
    explicit CSendWindow(uint64_t size) : m_size(size) {}

    // Blocks are counted from 1 and never wrap here; only DATA headers and
    // ACKs carry their low 16 bits.
    uint64_t Base() const { return m_base; }  // the first block not yet acknowledged
    uint64_t Next() const { return m_next; }  // the next block to send
    uint64_t Last() const { return m_last; }  // the file's last block, 0 until it is known
    uint64_t Size() const { return m_size; }
    // Blocks sent and not yet acknowledged, counted from Base() to the
    // furthest block ever sent: after a rewind the requester may still
    // acknowledge blocks of the earlier round.
    uint64_t InFlight() const { return m_sentEnd - m_base; }
    // True when blocks sent before a rewind still wait to go out again.
    bool Rewound() const { return m_next < m_sentEnd; }

    // True when block Next() may go out: inside the window and not past the
    // file's last block.
    bool MaySend() const { return m_next < m_base + m_size && (m_last == 0 || m_next <= m_last); }
    // Block Next() went out.
    void Sent() {
        ++m_next;
        m_sentEnd = std::max(m_sentEnd, m_next);
    }
    // Block `number` is the file's last one.
    void SetLast(uint64_t number) { m_last = number; }
    // What was sent from Base() on goes out again.
    void Rewind() { m_next = m_base; }
    // True once the requester has acknowledged the file's last block.
    bool Complete() const { return m_last != 0 && m_base > m_last; }

    // Takes the requester's ACK of the block whose low 16 bits are `block`.
    // Moved: Base() is now the block after it.
    EAckEffect Acknowledge(uint16_t block) {
        // How far past the window's start the ACK reaches, on the 16-bit
        // numbers the wire carries.
        auto ahead = static_cast<uint16_t>(block - static_cast<uint16_t>(m_base));
        if (ahead < InFlight()) {
            m_base += uint64_t{ahead} + 1;
            m_next = std::max(m_next, m_base);
            return EAckEffect::Moved;
        }
        return ahead == 0xFFFF ? EAckEffect::Previous : EAckEffect::Stale;
    }

  private:
    uint64_t m_size;
    uint64_t m_base = 1;
    uint64_t m_next = 1;
    uint64_t m_sentEnd = 1;  // one past the furthest block sent
    uint64_t m_last = 0;
};
