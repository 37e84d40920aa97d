// Read requests the server turns away: answered "busy" at a bounded rate,
// counted, and logged as one line with their count at most once a second.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/socket_handle.h"
#include "tftp/rate_limit.h"

// The most "busy" answers a second: they go to addresses that may be forged,
// so a flood of requests must not become a flood of answers to its victims.
inline constexpr int kBusyAnswersPerSecond = 100;

// Owned and used by one thread (the listener).
class CBusyRefusals {
  public:
    // A transfer turned away on its own socket (connected to its requester).
    void Refuse(SocketHandle sock);
    // Requests dropped without an answer (`count` of them).
    void CountDropped(uint32_t count);
    // Logs the count when there is one and the last line is a second old;
    // `bNow` logs it at once (the listener is ending).
    void LogWhenDue(bool bNow = false);

  private:
    using CClock = std::chrono::steady_clock;

    CRateLimit m_answers{kBusyAnswersPerSecond};
    int m_count = 0;  // since the last line
    bool m_bLogged = false;
    CClock::time_point m_lastLine;
};
