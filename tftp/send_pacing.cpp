/*
 * Carries out the pacing arithmetic the header describes. The transfer reports each measured round
 * trip, each ACK that moved the window and each resend timeout. These adjust burst, threshold,
 * pause and backoff, which Burst, Pause and ResendWait then read.
 */
#include "tftp/send_pacing.h"

#include <algorithm>

CSendPacing::CSendPacing(uint64_t window, CPaceDuration replyWait)
    : m_window(window),
      m_burst(std::min(window, kInitialBurst)),
      m_threshold(window),
      m_pause(kInitialPause),
      m_replyWait(replyWait) {}

CPaceDuration CSendPacing::ResendWait() const {
    CPaceDuration wait = m_replyWait;
    if (m_bMeasured) {
        // With smoothed 30 ms and deviation 2 ms, 4 × deviation is 8 ms, so the wait is 38 ms,
        // kept between 10 ms and the reply wait.
        wait = std::clamp(m_smoothed + std::max(kTimerGranularity, 4 * m_deviation), kMinResendWait,
                          m_replyWait);
    }
    // Each vain timeout doubles it: backoff 2 turns 38 ms into 152 ms, never past the reply wait.
    for (int i = 0; i < m_backoff && wait < m_replyWait; ++i) {
        wait *= 2;
    }
    return std::min(wait, m_replyWait);
}

void CSendPacing::OnRoundTrip(CPaceDuration sample) {
    m_backoff = 0;
    if (!m_bMeasured) {
        m_bMeasured = true;
        m_smoothed = sample;
        // A 20 ms first sample gives deviation 10 ms and a first timer of 20 + 40 = 60 ms.
        m_deviation = sample / 2;
        return;
    }
    CPaceDuration error = sample > m_smoothed ? sample - m_smoothed : m_smoothed - sample;
    m_deviation = (3 * m_deviation + error) / 4;
    m_smoothed = (7 * m_smoothed + sample) / 8;
}

void CSendPacing::OnAcknowledged(uint64_t inOrder, bool bGap) {
    // A single block in order says nothing about the pause after it: the
    // second one has to arrive as well.
    const uint64_t proof = std::max<uint64_t>(m_burst, 2);
    if (inOrder >= proof) {
        Grow();
    } else if (bGap) {
        SlowDown();
    }
}

void CSendPacing::Grow() {
    m_pause = std::max(kMinPause, m_pause / 2);
    // With threshold 16, burst 4 becomes 8; at threshold 8, burst 8 becomes 9.
    m_burst = m_burst < m_threshold ? m_burst * 2 : m_burst + 1;
    m_burst = std::min(m_burst, m_window);
}

void CSendPacing::SlowDown() {
    if (m_burst == 1) {
        // Single blocks still get lost: they need more time between them.
        m_pause = std::min(kMaxPause, m_pause * 2);
    }
    // The halved burst becomes the threshold, so regrowth past it is by one block.
    m_burst = std::max<uint64_t>(1, m_burst / 2);
    m_threshold = m_burst;
}

void CSendPacing::OnResendTimeout() {
    SlowDown();
    ++m_backoff;
}
