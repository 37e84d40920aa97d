/*
 * Wraps one bound UDP socket for tests. The constructor picks the address family by whether the
 * local address contains ':', binds to a port the system picks and records that port. Send
 * addresses loopback in the same family. Receive and HasPending both wait through WaitForDatagram.
 */
#include "tests/support/udp_peer.h"

#include <cstring>

#include "platform/udp_socket.h"

CUdpPeer::CUdpPeer(uint16_t serverPort, const char* localAddress)
    : m_bIpv6(std::strchr(localAddress, ':') != nullptr), m_serverPort(serverPort) {
    sockaddr_storage address{};
    if (m_bIpv6) {
        auto& six = reinterpret_cast<sockaddr_in6&>(address);
        six.sin6_family = AF_INET6;
        // An address inet_pton cannot parse leaves the zeroed address, which is the family's
        // any-address.
        inet_pton(AF_INET6, localAddress, &six.sin6_addr);
    } else {
        auto& four = reinterpret_cast<sockaddr_in&>(address);
        four.sin_family = AF_INET;
        inet_pton(AF_INET, localAddress, &four.sin_addr);
    }
    // m_port stays 0 when opening or querying the socket fails, so a Port() of 0 marks a peer with
    // no bound socket.
    if (OpenUdpSocketAt(address, 0, &m_sock) == 0 && GetLocalAddress(m_sock.Get(), &address)) {
        m_port = ntohs(PeerKeyOf(address).m_port);
    }
}

bool CUdpPeer::Send(const Bytes& datagram, uint16_t port) const {
    sockaddr_storage to{};
    if (m_bIpv6) {
        auto& six = reinterpret_cast<sockaddr_in6&>(to);
        six.sin6_family = AF_INET6;
        six.sin6_addr = in6addr_loopback;
        six.sin6_port = htons(port);
    } else {
        auto& four = reinterpret_cast<sockaddr_in&>(to);
        four.sin_family = AF_INET;
        four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        four.sin_port = htons(port);
    }
    return SendDatagramTo(m_sock.Get(), datagram, to);
}

bool CUdpPeer::Receive(Bytes* datagram, uint16_t* fromPort, int timeoutMs) const {
    if (WaitForDatagram(m_sock.Get(), timeoutMs) != EPortWait::Readable) {
        return false;
    }
    // Room for the largest UDP datagram: DATA packets of large blocks too.
    datagram->resize(65536);
    sockaddr_storage from{};
    int error = 0;
    auto length = ReceiveDatagram(m_sock.Get(), *datagram, &from, &error);
    if (length < 0) {
        datagram->clear();
        return false;
    }
    datagram->resize(static_cast<std::size_t>(length));
    if (fromPort) {
        *fromPort = ntohs(PeerKeyOf(from).m_port);
    }
    return true;
}

bool CUdpPeer::HasPending() const {
    return WaitForDatagram(m_sock.Get(), 0) == EPortWait::Readable;
}

CSocket HoldUdpPort(uint16_t port) {
    CSocket sock;
    OpenUdpPort(port, 0, &sock);
    return sock;
}
