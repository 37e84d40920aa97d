// Waiting on many sockets with WSAPoll. Windows waits on sockets only, so the
// wake signal is a socket too: a UDP socket on loopback connected to itself,
// made readable by a datagram it sends itself.
#include "platform/wait_set.h"

#include <algorithm>
#include <cerrno>

#include "platform/udp_socket.h"

CWakeSignal::CWakeSignal() : m_descriptor(kNoSocket) {
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    CSocket sock;
    sockaddr_in bound{};
    if (OpenUdpSocketAt(loopback, 1, &sock) == 0 && GetLocalAddress(sock.Get(), &bound) &&
        ConnectSocket(sock.Get(), bound)) {
        m_descriptor = sock.Release();
    }
}

CWakeSignal::~CWakeSignal() {
    if (m_descriptor != kNoSocket) {
        CloseSocket(m_descriptor);
    }
}

void CWakeSignal::Raise() const {
    const uint8_t one = 1;
    // A full queue is still readable: nothing is lost when this send fails.
    SendDatagram(m_descriptor, {&one, 1}, false);
}

void CWakeSignal::Clear() const {
    uint8_t scratch[16];
    while (ReceiveFromPeer(m_descriptor, scratch, false) >= 0) {
    }
}

CWaitSet::CWaitSet() = default;

CWaitSet::~CWaitSet() = default;

bool CWaitSet::IsOpen() const {
    return true;
}

bool CWaitSet::Add(SocketHandle descriptor, uint64_t tag) {
    m_watched.push_back({descriptor, tag});
    return true;
}

void CWaitSet::Remove(SocketHandle descriptor) {
    std::erase_if(m_watched,
                  [descriptor](const CWatched& watched) { return watched.m_sock == descriptor; });
}

void CWaitSet::Close(CSocket* sock) {
    if (sock->IsOpen()) {
        // Out of the list first: once closed, its handle may be the next
        // socket's.
        Remove(sock->Get());
        sock->Reset();
    }
}

std::size_t CWaitSet::Count() const {
    return m_watched.size();
}

int CWaitSet::Wait(int timeoutMs, std::span<uint64_t> ready) {
    if (m_watched.empty()) {
        // WSAPoll refuses an empty list.
        Sleep(timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        return 0;
    }
    std::vector<WSAPOLLFD>& polled = m_polled;
    polled.resize(m_watched.size());
    for (std::size_t i = 0; i < m_watched.size(); ++i) {
        polled[i] = {};
        polled[i].fd = m_watched[i].m_sock;
        polled[i].events = POLLRDNORM;
    }
    int count = WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeoutMs);
    if (count == SOCKET_ERROR) {
        errno = WSAGetLastError();
        return -1;
    }
    int found = 0;
    for (std::size_t i = 0; i < polled.size() && static_cast<std::size_t>(found) < ready.size();
         ++i) {
        // An error or a closed socket is reported too: the receive tells.
        if (polled[i].revents != 0) {
            ready[static_cast<std::size_t>(found++)] = m_watched[i].m_tag;
        }
    }
    return found;
}
