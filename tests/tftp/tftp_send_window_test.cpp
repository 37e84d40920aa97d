// The state of a windowed read transfer and its pace, without sockets: what an
// ACK does to the window on the 16-bit numbers the wire carries, at every edge
// that makes them ambiguous, and how the burst, the pause and the resend timer
// follow loss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tftp/send_pacing.h"
#include "tftp/send_window.h"

namespace {

// Half the 16-bit block numbers: a larger window would let an ACK up to
// 65536 - window behind it pass for one inside it.
static_assert(kMaxWindowBlocks <= 32768);

// A window of `size` whose first unacknowledged block is `base`, with the
// whole window sent (a file long enough never to end inside it).
CSendWindow WindowAt(uint64_t size, uint64_t base) {
    CSendWindow window(size);
    while (window.Base() < base) {
        // Move on by at most a window at a time, as a requester would.
        while (window.MaySend() && window.Next() < base) {
            window.Sent();
        }
        EXPECT_EQ(window.Acknowledge(static_cast<uint16_t>(window.Next() - 1)), EAckEffect::Moved);
    }
    while (window.MaySend()) {
        window.Sent();
    }
    return window;
}

// An ACK `offset` blocks away from the window's base (negative: behind it).
struct CAckCase {
    const char* szWhat;
    int64_t offset;
    EAckEffect effect;
};

// Offsets that depend on the window's size, filled in per window.
constexpr int64_t kLastSent = INT64_MAX;          // base + size - 1
constexpr int64_t kFirstNotSent = INT64_MAX - 1;  // base + size
constexpr int64_t kEdgeBehind = INT64_MAX - 2;    // base - (65536 - size): the oldest that is
                                                  // still told apart from the window

int64_t Resolve(int64_t offset, uint64_t size) {
    if (offset == kLastSent) {
        return static_cast<int64_t>(size) - 1;
    }
    if (offset == kFirstNotSent) {
        return static_cast<int64_t>(size);
    }
    if (offset == kEdgeBehind) {
        return -(65536 - static_cast<int64_t>(size));
    }
    return offset;
}

TEST(TftpSendWindow, every_ack_moves_the_window_only_when_it_names_a_block_in_flight) {
    const CAckCase acks[] = {
        {"first block in flight", 0, EAckEffect::Moved},
        {"last block sent", kLastSent, EAckEffect::Moved},
        {"the block before the window", -1, EAckEffect::Previous},
        {"two behind", -2, EAckEffect::Stale},
        {"at the edge behind", kEdgeBehind, EAckEffect::Stale},
        {"the first block not sent", kFirstNotSent, EAckEffect::Stale},
        {"far ahead of what was sent", 20000, EAckEffect::Stale},
    };
    // Window sizes: lock step, a common one, the 1 MiB buffer's at 512-byte
    // blocks, the bound. Bases: the start, in the middle, just before the
    // 16-bit numbers wrap (the window spans 65535 to 0), and past the wrap.
    const uint64_t sizes[] = {1, 16, 2032, kMaxWindowBlocks};
    const uint64_t bases[] = {1, 40000, 65530, 65536 + 300};
    for (uint64_t size : sizes) {
        for (uint64_t base : bases) {
            for (const CAckCase& ack : acks) {
                int64_t offset = Resolve(ack.offset, size);
                if (ack.effect != EAckEffect::Moved && offset >= 0 &&
                    offset < static_cast<int64_t>(size)) {
                    continue;  // "far ahead" lies inside the largest windows
                }
                SCOPED_TRACE(std::string(ack.szWhat) + ", window " + std::to_string(size) +
                             ", base " + std::to_string(base));
                CSendWindow window = WindowAt(size, base);
                ASSERT_EQ(window.Base(), base);
                ASSERT_EQ(window.InFlight(), size);
                // Behind block 1 the numbers wrap as they do on the wire.
                auto wire = static_cast<uint16_t>(static_cast<int64_t>(base) + offset);
                EXPECT_EQ(window.Acknowledge(wire), ack.effect) << "ACK " << wire;
                uint64_t expectedBase = ack.effect == EAckEffect::Moved
                                            ? base + static_cast<uint64_t>(offset) + 1
                                            : base;
                EXPECT_EQ(window.Base(), expectedBase);
                EXPECT_GE(window.Next(), window.Base());
            }
        }
    }
}

TEST(TftpSendWindow, no_ack_from_1_up_to_65536_minus_the_window_behind_the_base_moves_it) {
    // Every old ACK a requester may still have on the way, one by one, for
    // the bound and a small window across the wrap: none of them moves the
    // window or the file would go out from the wrong place.
    const uint64_t sizes[] = {16, 2032, kMaxWindowBlocks};
    for (uint64_t size : sizes) {
        SCOPED_TRACE("window " + std::to_string(size));
        const uint64_t base = 65536 + 100;
        CSendWindow window = WindowAt(size, base);
        for (uint64_t behind = 1; behind <= 65536 - size; ++behind) {
            auto wire = static_cast<uint16_t>(base - behind);
            EAckEffect effect = window.Acknowledge(wire);
            ASSERT_EQ(effect, behind == 1 ? EAckEffect::Previous : EAckEffect::Stale)
                << behind << " behind";
        }
        EXPECT_EQ(window.Base(), base);
    }
}

TEST(TftpSendWindow, acks_of_blocks_sent_before_a_rewind_still_count) {
    // The window went out, was taken for lost and goes out again from its
    // base; the requester then acknowledges a block of the first round.
    CSendWindow window(16);
    while (window.MaySend()) {
        window.Sent();
    }
    window.Rewind();
    EXPECT_TRUE(window.Rewound());
    window.Sent();  // block 1 again
    EXPECT_EQ(window.InFlight(), 16u);
    EXPECT_EQ(window.Acknowledge(12), EAckEffect::Moved);
    EXPECT_EQ(window.Base(), 13u);
    EXPECT_EQ(window.Next(), 13u) << "the resend goes on after what was acknowledged";
    EXPECT_EQ(window.InFlight(), 4u);
    EXPECT_EQ(window.Acknowledge(16), EAckEffect::Moved);
    EXPECT_EQ(window.InFlight(), 0u);
    EXPECT_FALSE(window.Rewound());
}

TEST(TftpSendWindow, the_file_ends_inside_the_window) {
    CSendWindow window(16);
    window.Sent();
    window.Sent();
    window.Sent();
    window.SetLast(3);
    EXPECT_FALSE(window.MaySend());
    EXPECT_EQ(window.Acknowledge(2), EAckEffect::Moved);
    EXPECT_FALSE(window.Complete());
    EXPECT_EQ(window.Acknowledge(3), EAckEffect::Moved);
    EXPECT_TRUE(window.Complete());
}

using std::chrono::microseconds;
using std::chrono::milliseconds;

TEST(TftpSendPacing, the_burst_grows_with_each_ack_of_a_whole_burst_and_halves_on_early_loss) {
    CSendPacing pacing(64, milliseconds(5000));
    EXPECT_EQ(pacing.Burst(), kInitialBurst);
    EXPECT_EQ(pacing.Pause(), kInitialPause);
    EXPECT_TRUE(pacing.Paced());
    // Until the first loss the burst doubles with every ACK of a whole
    // burst or more in order, and the pause halves.
    pacing.OnAcknowledged(64, false);
    EXPECT_EQ(pacing.Burst(), 2 * kInitialBurst);
    EXPECT_EQ(pacing.Pause(), kInitialPause / 2);
    pacing.OnAcknowledged(64, false);
    EXPECT_EQ(pacing.Burst(), 64u);
    EXPECT_FALSE(pacing.Paced()) << "a whole window at once";
    pacing.OnAcknowledged(64, false);
    pacing.OnAcknowledged(64, false);
    EXPECT_EQ(pacing.Burst(), 64u) << "never more than the window";
    EXPECT_EQ(pacing.Pause(), kMinPause) << "never less than its least";
    // A gap within the first burst halves it; from then on it grows by one
    // block an ACK.
    pacing.OnAcknowledged(10, true);
    EXPECT_EQ(pacing.Burst(), 32u);
    EXPECT_EQ(pacing.Pause(), kMinPause) << "a burst above one keeps its pause";
    pacing.OnAcknowledged(32, false);
    EXPECT_EQ(pacing.Burst(), 33u);
    // An ACK of fewer blocks than a burst, without a gap (the file's end),
    // proves nothing either way.
    pacing.OnAcknowledged(5, false);
    EXPECT_EQ(pacing.Burst(), 33u);
    for (int i = 0; i < 10; ++i) {
        pacing.OnAcknowledged(0, true);
    }
    EXPECT_EQ(pacing.Burst(), 1u);
}

TEST(TftpSendPacing, a_gap_after_whole_bursts_grows_the_pace_as_an_ack_in_order_does) {
    // A large window on a lossy network reports a gap long before a whole
    // window could arrive: the blocks it has in order before the gap decide.
    const struct {
        const char* szWhat;
        uint64_t inOrder;
        bool bGap;
        uint64_t burst;  // from 16, past the threshold of 8
    } cases[] = {
        {"a gap after two whole bursts", 32, true, 17},
        {"a gap right after a whole burst", 16, true, 17},
        {"a gap within the first burst", 15, true, 8},
        {"a gap at the first block", 0, true, 8},
        {"a whole burst in order", 16, false, 17},
        {"less than a burst in order, no gap", 15, false, 16},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.szWhat);
        CSendPacing pacing(1000, milliseconds(5000));
        pacing.OnAcknowledged(0, true);  // 8, and the threshold with it
        for (int i = 0; i < 8; ++i) {
            pacing.OnAcknowledged(pacing.Burst(), false);
        }
        ASSERT_EQ(pacing.Burst(), 16u) << "past the threshold the burst grows by one an ACK";
        const CPaceDuration pause = pacing.Pause();
        pacing.OnAcknowledged(test.inOrder, test.bGap);
        EXPECT_EQ(pacing.Burst(), test.burst);
        EXPECT_EQ(pacing.Pause(), test.burst > 16 ? std::max(kMinPause, pause / 2) : pause);
    }
}

TEST(TftpSendPacing, single_blocks_still_lost_get_a_longer_pause_up_to_its_bound) {
    CSendPacing pacing(16, milliseconds(5000));
    while (pacing.Burst() > 1) {
        pacing.OnAcknowledged(0, true);
    }
    // One block in order before the gap: the pause after it was too short
    // for the second.
    CPaceDuration before = pacing.Pause();
    pacing.OnAcknowledged(1, true);
    EXPECT_EQ(pacing.Pause(), 2 * before);
    EXPECT_EQ(pacing.Burst(), 1u);
    for (int i = 0; i < 20; ++i) {
        pacing.OnAcknowledged(1, true);
    }
    EXPECT_EQ(pacing.Pause(), kMaxPause);
    // Two blocks in order halve it again, and the burst grows by one block
    // with each ACK of a whole burst.
    pacing.OnAcknowledged(2, true);
    EXPECT_EQ(pacing.Pause(), kMaxPause / 2);
    EXPECT_EQ(pacing.Burst(), 2u);
    for (int i = 0; i < 100; ++i) {
        pacing.OnAcknowledged(16, false);
    }
    EXPECT_EQ(pacing.Pause(), kMinPause);
    EXPECT_EQ(pacing.Burst(), 16u);
}

TEST(TftpSendPacing, the_resend_timer_follows_the_round_trips_within_its_bounds) {
    const milliseconds replyWait(5000);
    struct CTimerCase {
        const char* szWhat;
        microseconds roundTrip;  // every sample the same
        microseconds expected;   // once the samples have settled
    } cases[] = {
        {"a fast requester gets the least", microseconds(80), kMinResendWait},
        {"a slow one its mean and deviation", milliseconds(300), milliseconds(301)},
        {"a very slow one no more than its reply wait", milliseconds(9000), replyWait},
    };
    for (const CTimerCase& test : cases) {
        SCOPED_TRACE(test.szWhat);
        CSendPacing pacing(16, replyWait);
        EXPECT_EQ(pacing.ResendWait(), replyWait) << "nothing measured yet";
        for (int i = 0; i < 100; ++i) {
            pacing.OnRoundTrip(test.roundTrip);
        }
        EXPECT_EQ(pacing.ResendWait(), test.expected);
    }
}

TEST(TftpSendPacing, a_timer_that_fires_in_vain_doubles_until_a_round_trip_is_measured) {
    CSendPacing pacing(16, milliseconds(1000));
    pacing.OnRoundTrip(microseconds(100));
    CPaceDuration first = pacing.ResendWait();
    EXPECT_EQ(first, kMinResendWait);
    pacing.OnResendTimeout();
    EXPECT_EQ(pacing.ResendWait(), 2 * first);
    pacing.OnResendTimeout();
    EXPECT_EQ(pacing.ResendWait(), 4 * first);
    for (int i = 0; i < 20; ++i) {
        pacing.OnResendTimeout();
    }
    EXPECT_EQ(pacing.ResendWait(), milliseconds(1000)) << "never past the reply wait";
    pacing.OnRoundTrip(microseconds(100));
    EXPECT_EQ(pacing.ResendWait(), first);
}

}  // namespace
