// An allowance of so many events a second, for what a flood could otherwise
// multiply: answers to addresses that may be forged, and log lines.
#pragma once

#include <algorithm>
#include <chrono>

// Owned and used by one thread.
class CRateLimit {
  public:
    explicit CRateLimit(int perSecond) : m_perSecond(perSecond) {}

    // True when one more event fits this second's allowance (and counts it).
    bool Allow() {
        auto now = std::chrono::steady_clock::now();
        if (now - m_secondStart >= std::chrono::seconds(1)) {
            m_secondStart = now;
            m_used = 0;
        }
        if (m_used >= m_perSecond) {
            return false;
        }
        ++m_used;
        return true;
    }

  private:
    int m_perSecond;
    int m_used = 0;
    std::chrono::steady_clock::time_point m_secondStart;
};

// An allowance a burst may use up at once, `burst` events, that then fills up
// again at `perSecond` events a second: a short burst passes whole, a long
// one gets `perSecond` events a second once the burst is spent.
// Owned and used by one thread.
class CBurstAllowance {
  public:
    CBurstAllowance(int burst, int perSecond)
        : m_burst(burst), m_perSecond(perSecond), m_left(burst) {}

    // True when one more event fits (and counts it).
    bool Allow() {
        auto now = std::chrono::steady_clock::now();
        if (m_bStarted) {
            std::chrono::duration<double> passed = now - m_last;
            m_left = std::min(static_cast<double>(m_burst), m_left + passed.count() * m_perSecond);
        }
        m_bStarted = true;
        m_last = now;
        if (m_left < 1) {
            return false;
        }
        m_left -= 1;
        return true;
    }

  private:
    int m_burst;
    int m_perSecond;
    double m_left;  // events the allowance holds now
    bool m_bStarted = false;
    std::chrono::steady_clock::time_point m_last;
};
