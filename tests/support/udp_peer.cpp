#include "tests/support/udp_peer.h"

#include "platform/udp_socket.h"

CUdpPeer::CUdpPeer(uint16_t serverPort, const char* localAddress) : m_serverPort(serverPort) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, localAddress, &address.sin_addr);
    if (OpenUdpSocketAt(address, 0, &m_sock) == 0 && GetLocalAddress(m_sock.Get(), &address)) {
        m_port = ntohs(address.sin_port);
    }
}

bool CUdpPeer::Send(const Bytes& datagram, uint16_t port) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    return SendDatagramTo(m_sock.Get(), datagram, to);
}

bool CUdpPeer::Receive(Bytes* datagram, uint16_t* fromPort, int timeoutMs) const {
    if (WaitForDatagram(m_sock.Get(), timeoutMs) != EPortWait::Readable) {
        return false;
    }
    // Room for the largest UDP datagram: DATA packets of large blocks too.
    datagram->resize(65536);
    sockaddr_in from{};
    int error = 0;
    auto length = ReceiveDatagram(m_sock.Get(), *datagram, &from, &error);
    if (length < 0) {
        datagram->clear();
        return false;
    }
    datagram->resize(static_cast<std::size_t>(length));
    if (fromPort) {
        *fromPort = ntohs(from.sin_port);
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
