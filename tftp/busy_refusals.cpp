/*
 * Counts turned-away requests and logs them in batches: Refuse answers "busy" only while the rate
 * limit allows, but counts every refusal, and the count is logged and reset at most once a second
 * unless forced.
 */
#include "tftp/busy_refusals.h"

#include <climits>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/res_strings.h"
#include "tftp/tftp_errors.h"

// The line is a printf format of the language library.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

void CBusyRefusals::Refuse(SocketHandle sock) {
    if (m_answers.Allow()) {
        SendBusyPacket(sock);
    }
    // Counted even when no answer was sent.
    CountDropped(1);
}

void CBusyRefusals::CountDropped(uint32_t count) {
    // Saturates: with m_count at INT_MAX-5 and count 10, it stays INT_MAX instead of overflowing.
    m_count = count > static_cast<uint32_t>(INT_MAX - m_count) ? INT_MAX
                                                               : m_count + static_cast<int>(count);
    LogWhenDue();
}

void CBusyRefusals::LogWhenDue(bool bNow) {
    if (m_count == 0) {
        return;
    }
    CClock::time_point now = CClock::now();
    // The first line waits for no interval.
    if (!bNow && m_bLogged && now - m_lastLine < std::chrono::seconds(1)) {
        return;
    }
    LogMessage(LoadResString(IDS_BUSY_REFUSALS), m_count);
    m_count = 0;
    m_lastLine = now;
    m_bLogged = true;
}

#pragma GCC diagnostic pop
