// An allowance of so many events a second, for what a flood could otherwise
// multiply: answers to addresses that may be forged, and log lines.
#pragma once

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
