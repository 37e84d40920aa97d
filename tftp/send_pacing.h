// How a windowed read transfer puts its window on the wire: in bursts of a
// few blocks with a pause between them, the burst learned from loss on this
// transfer, and how long it waits for an ACK before it takes a block for
// lost. Plain arithmetic on durations, no sockets and no clock of its own.
//
// A requester that speaks windowsize acknowledges only the end of each window
// (and, after a gap, the last block it has in order), so sending fewer blocks
// than the window would draw no ACK at all: the window stays as negotiated
// and only its pace adapts. The model is TCP's: every ACK that shows a whole
// burst arrived in order grows the burst, doubling it until the first loss and
// by one block after it; a loss within the first burst after the window
// started (again) halves it. A device whose network card holds only a few
// frames loses the first burst that is too large for it and thus settles at
// the burst it can take, while a fast requester soon gets whole windows back
// to back. A loss further into the window, after whole bursts arrived, is the
// network's, not the pace's: on a lossy network a large window reports such
// gaps long before a whole window could arrive, and its pace must grow back
// from them as a small window's does.
//
// The resend timer follows the round trips measured on this transfer (mean
// and deviation, as TCP does), never shorter than kMinResendWait, never longer
// than the transfer's reply wait, and doubles each time it fires in vain.
#pragma once

#include <chrono>
#include <cstdint>

using CPaceDuration = std::chrono::microseconds;

// The first window goes out in bursts of at most this many blocks: a device
// that stops receiving for good once its buffers overflow (seen with 32
// frames) never sees more than this at once before anything is learned.
inline constexpr uint64_t kInitialBurst = 16;
// A resend timer shorter than this would fire on the scheduling noise of a
// busy host rather than on a loss.
inline constexpr CPaceDuration kMinResendWait{10000};
// The least the timer allows for the round trip's deviation.
inline constexpr CPaceDuration kTimerGranularity{1000};
// The pause after a burst. It starts at about what a boot loader's network
// card that holds two frames needs to take them in, doubles while single
// blocks still get lost, and halves with every ACK that grows the burst.
inline constexpr CPaceDuration kInitialPause{200};
inline constexpr CPaceDuration kMinPause{50};
inline constexpr CPaceDuration kMaxPause{5000};

class CSendPacing {
  public:
    // `window`: the negotiated windowsize; `replyWait`: the transfer's whole
    // wait for a reply, the longest the resend timer may grow.
    CSendPacing(uint64_t window, CPaceDuration replyWait);

    // Blocks that go out back to back, 1 to the window.
    uint64_t Burst() const { return m_burst; }
    // The pause after a burst before the next burst of the same window, and
    // after a reply before the next window.
    CPaceDuration Pause() const { return m_pause; }
    // True while windows go out in bursts with pauses; false once the whole
    // window goes out at once.
    bool Paced() const { return m_burst < m_window; }
    // How long to wait for an ACK once the window has gone out.
    CPaceDuration ResendWait() const;

    // A round trip measured on a block sent only once: from its send to the
    // ACK that covered it.
    void OnRoundTrip(CPaceDuration sample);
    // An ACK moved the window on: `inOrder` blocks arrived in order since the
    // window last started going out (from its first block, or again after a
    // rewind), 0 when that is not known; `bGap`: the requester reports that
    // blocks sent after them did not arrive.
    void OnAcknowledged(uint64_t inOrder, bool bGap);
    // The resend timer ran out without an ACK.
    void OnResendTimeout();

  private:
    // The burst and the pause proved right: both grow the pace.
    void Grow();
    // Blocks got lost for the pace: the burst halves, and where single
    // blocks are lost the pause doubles.
    void SlowDown();

    uint64_t m_window;
    uint64_t m_burst;
    uint64_t m_threshold;  // below it the burst doubles, above it grows by one
    CPaceDuration m_pause;
    CPaceDuration m_replyWait;
    bool m_bMeasured = false;
    CPaceDuration m_smoothed{0};
    CPaceDuration m_deviation{0};
    int m_backoff = 0;  // the timer's doublings since the last round trip measured
};
