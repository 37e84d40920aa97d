// A test's own UDP socket on loopback: sends hand-made datagrams to a port of
// the program under test and looks at every byte that comes back.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/socket_handle.h"

using Bytes = std::vector<uint8_t>;

// A UDP socket bound to `localAddress` (127.0.0.1 unless named; any address
// of 127.0.0.0/8 is this machine's) on a port the system picks. Datagrams go
// to 127.0.0.1 on `serverPort` unless a port is named. An IPv6 local address
// ("::1", or one the test gave its loopback) makes an IPv6 peer, whose
// datagrams go to ::1.
class CUdpPeer {
  public:
    explicit CUdpPeer(uint16_t serverPort, const char* localAddress = "127.0.0.1");
    CUdpPeer(const CUdpPeer&) = delete;
    CUdpPeer& operator=(const CUdpPeer&) = delete;

    bool Send(const Bytes& datagram) const { return Send(datagram, m_serverPort); }
    bool Send(const Bytes& datagram, uint16_t port) const;
    // Waits up to `timeoutMs` for one datagram; false on time-out.
    bool Receive(Bytes* datagram, uint16_t* fromPort, int timeoutMs) const;
    // True when a datagram is already queued, without waiting.
    bool HasPending() const;
    // The port this socket is bound to.
    uint16_t Port() const { return m_port; }

  private:
    CSocket m_sock;
    bool m_bIpv6 = false;
    uint16_t m_port = 0;
    uint16_t m_serverPort = 0;
};

// Binds a UDP socket to every local address on `port`, so that the program
// under test finds the port taken. Empty when the port cannot be had.
CSocket HoldUdpPort(uint16_t port);
