#include "tests/support/udp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

CUdpPeer::CUdpPeer(uint16_t serverPort, const char* localAddress) : m_serverPort(serverPort) {
    m_sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, localAddress, &address.sin_addr);
    bind(m_sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(m_sock, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
}

CUdpPeer::~CUdpPeer() {
    close(m_sock);
}

bool CUdpPeer::Send(const Bytes& datagram, uint16_t port) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    return sendto(m_sock, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                  sizeof to) == static_cast<ssize_t>(datagram.size());
}

bool CUdpPeer::Receive(Bytes* datagram, uint16_t* fromPort, int timeoutMs) const {
    pollfd readable{m_sock, POLLIN, 0};
    if (poll(&readable, 1, timeoutMs) != 1) {
        return false;
    }
    // Room for the largest UDP datagram: DATA packets of large blocks too.
    datagram->resize(65536);
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t length = recvfrom(m_sock, datagram->data(), datagram->size(), MSG_DONTWAIT,
                              reinterpret_cast<sockaddr*>(&from), &fromLength);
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
    pollfd readable{m_sock, POLLIN, 0};
    return poll(&readable, 1, 0) == 1;
}

int HoldUdpPort(uint16_t port) {
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (sock >= 0) {
            close(sock);
        }
        return -1;
    }
    return sock;
}
