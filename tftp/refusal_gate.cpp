/*
 * Carries out the refusal gate from its header. Each refused request asks LogsLines, and each
 * too-long datagram asks LogsTooLong, whether its line may be written; Answer decides whether an
 * ERROR may go out. Whatever is turned away is added to one of three counters. LogWhenDue writes
 * those counters as a single line and zeroes them. OpenTransferSocket and SendRefusal also serve
 * callers that have no gate.
 */
#include "tftp/refusal_gate.h"

#include <cerrno>
#include <climits>

#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "platform/res_strings.h"
#include "tftp/tftp_errors.h"

// The lines are printf formats of the language library.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

namespace {

// Adds `more` but stops at INT_MAX instead of overflowing: with *count at INT_MAX - 1 and more 5,
// the room is 1, so the count becomes INT_MAX.
void AddCapped(int* count, uint32_t more) {
    *count =
        more > static_cast<uint32_t>(INT_MAX - *count) ? INT_MAX : *count + static_cast<int>(more);
}

}  // namespace

CSocket OpenTransferSocket(const sockaddr_storage& requester) {
    // Of the requester's family: an IPv6 requester is answered over IPv6.
    CSocket sock;
    if (OpenUdpPortFor(requester, 0, 0, &sock) < 0) {
        return sock;
    }
    // Reset closes the descriptor and may change errno, so the error of the failed connect is kept
    // and put back for the caller, who gets only an empty socket.
    if (!ConnectSocket(sock.Get(), requester)) {
        int error = errno;
        sock.Reset();
        errno = error;
    }
    return sock;
}

bool CRefusalGate::LogsLines() {
    if (m_lines.Allow()) {
        return true;
    }
    AddCapped(&m_folded, 1);
    return false;
}

void CRefusalGate::Answer(const sockaddr_storage& requester, int code) {
    if (!m_answers.Allow()) {
        AddCapped(&m_heldBack, 1);
        return;
    }
    CSocket sock = OpenTransferSocket(requester);
    if (!sock.IsOpen()) {
        // Out of descriptors in a flood: the requester asks again.
        AddCapped(&m_heldBack, 1);
        return;
    }
    SendErrorPacket(sock.Get(), code);
}

bool CRefusalGate::LogsTooLong() {
    if (m_lines.Allow()) {
        return true;
    }
    AddCapped(&m_tooLong, 1);
    return false;
}

void CRefusalGate::LogWhenDue(bool bNow) {
    if (m_folded == 0 && m_heldBack == 0 && m_tooLong == 0) {
        return;
    }
    CClock::time_point now = CClock::now();
    // The first counted line goes out at once, since m_bLogged starts false; after it, at most one
    // a second unless `bNow`.
    if (!bNow && m_bLogged && now - m_lastLine < std::chrono::seconds(1)) {
        return;
    }
    // The line is chosen by which counters are nonzero; the folded-and-held-back line is written
    // even when one of those two is zero.
    if (m_tooLong == 0) {
        LogMessage(LoadResString(IDS_REFUSALS_FOLDED), m_folded, m_heldBack);
    } else if (m_folded == 0 && m_heldBack == 0) {
        LogMessage(LoadResString(IDS_TOO_LONG_COUNTED), m_tooLong);
    } else {
        LogMessage(LoadResString(IDS_REFUSALS_AND_TOO_LONG), m_folded, m_heldBack, m_tooLong);
    }
    // Counts start afresh from here, and m_lastLine spaces the next line a second later.
    m_folded = 0;
    m_heldBack = 0;
    m_tooLong = 0;
    m_lastLine = now;
    m_bLogged = true;
}

void SendRefusal(SocketHandle sock, CRefusalGate* gate, const sockaddr_storage& requester,
                 int code) {
    if (gate != nullptr) {
        gate->Answer(requester, code);
    } else {
        SendErrorPacket(sock, code);
    }
}

#pragma GCC diagnostic pop
