// Requests that get no transfer (a name that is missing or not allowed, a
// datagram that is no request) and datagrams too long for port 69: what a
// flood of them may cost. Their ERROR replies go out at a bounded rate, their
// lines are written in full for a short burst and then a few a second, and
// the rest are counted into one line a second.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/net_address.h"
#include "platform/socket_handle.h"
#include "platform/udp_socket.h"
#include "tftp/rate_limit.h"

// The most ERROR replies to refused requests a second, in all. They go to
// addresses anyone can forge, so a flood must not turn into a flood of
// answers; yet a room of devices that boot at once and look for several
// names that are not there (a boot loader tries a name per device before
// the common one) must hear "not found" at once rather than wait out their
// own time-outs. A thousand a second serves a few hundred such devices, and
// sends a victim of forged requests at most about 60 KB a second, each ERROR
// about as small as the request that brought it.
inline constexpr int kRefusalAnswersPerSecond = 1000;

// Refused requests whose lines are written in full: a burst of up to
// kRefusalLinesBurst (a few devices, or someone trying names by hand, each
// see their own lines), then kRefusalsLoggedPerSecond a second while
// refusals keep coming; the rest are counted. A few a second are enough to
// show what a flood asks for.
inline constexpr int kRefusalLinesBurst = 20;
inline constexpr int kRefusalsLoggedPerSecond = 3;

// A socket of its own, bound to a port the system picks and connected to
// `requester`, so that only the requester's datagrams arrive on it. It stays
// blocking. Empty, with errno set, when it cannot be had. Any thread.
CSocket OpenTransferSocket(const sockaddr_storage& requester);

// Owned and used by one thread (the listener).
class CRefusalGate {
  public:
    // A request is refused: true when its lines are to be written (within
    // the allowance above); the rest are counted.
    bool LogsLines();
    // A datagram longer than a TFTP packet arrived on port 69: true when its
    // line is to be written (within the same allowance); the rest are counted.
    bool LogsTooLong();
    // Sends ERROR `code` (as SendErrorPacket takes it) to `requester` from a
    // socket of its own, while this second's allowance lasts; counted as
    // held back otherwise.
    void Answer(const sockaddr_storage& requester, int code);
    // Logs what was counted when there is something and the last line is a
    // second old; `bNow` logs it at once (the listener is ending).
    void LogWhenDue(bool bNow = false);

  private:
    using CClock = std::chrono::steady_clock;

    CRateLimit m_answers{kRefusalAnswersPerSecond};
    CBurstAllowance m_lines{kRefusalLinesBurst, kRefusalsLoggedPerSecond};
    int m_folded = 0;    // refusals without lines since the last counted line
    int m_heldBack = 0;  // ERROR replies not sent since then
    int m_tooLong = 0;   // datagrams too long since then
    bool m_bLogged = false;
    CClock::time_point m_lastLine;
};

// Where the ERROR of a refused request goes: through `gate` when there is
// one, else on `sock`, connected to the requester. Any thread without a
// gate; the gate's own thread with one.
void SendRefusal(SocketHandle sock, CRefusalGate* gate, const sockaddr_storage& requester,
                 int code);

// Whether a refused request's lines are to be written: always without a gate.
inline bool RefusalLogged(CRefusalGate* gate) {
    return gate == nullptr || gate->LogsLines();
}
