// The socket calls on Winsock 2. Failures put WSAGetLastError's number into
// errno, so callers read one place on every system and log Windows' own
// numbers here.
#include "platform/udp_socket.h"

#include <mswsock.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Keeps Winsock's number of the last failure where the callers look for it.
void KeepSocketError() {
    errno = WSAGetLastError();
}

// A wait in milliseconds from one in nanoseconds, rounded up so that a short
// wait still waits.
int MillisecondsFrom(int64_t timeoutNs) {
    if (timeoutNs <= 0) {
        return 0;
    }
    int64_t ms = (timeoutNs + 999999) / 1000000;
    return static_cast<int>(std::min<int64_t>(ms, 0x7fffffff));
}

EPortWait WaitReadable(SocketHandle sock, int timeoutMs) {
    WSAPOLLFD readable{};
    readable.fd = sock;
    readable.events = POLLRDNORM;
    int ready = WSAPoll(&readable, 1, timeoutMs);
    if (ready == SOCKET_ERROR) {
        KeepSocketError();
        return EPortWait::Failed;
    }
    return ready > 0 ? EPortWait::Readable : EPortWait::Quiet;
}

}  // namespace

void FormatAddress(const sockaddr_in& address, char (&text)[kAddressTextSize]) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address.sin_addr);
    std::snprintf(text, kAddressTextSize, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

void FormatAddress(const sockaddr_storage& address, char (&text)[kAddressTextSize]) {
    text[0] = '\0';
    if (address.ss_family == AF_INET6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &six.sin6_addr, text, kAddressTextSize);
        if (six.sin6_scope_id != 0) {
            // Windows names a zone by its number ("fe80::5%12"), as ipconfig
            // lists it and ping takes it.
            const std::size_t used = std::strlen(text);
            std::snprintf(text + used, kAddressTextSize - used, "%%%lu",
                          static_cast<unsigned long>(six.sin6_scope_id));
        }
    } else if (address.ss_family == AF_INET) {
        FormatAddress(reinterpret_cast<const sockaddr_in&>(address), text);
    }
}

int OpenUdpPort(int port, unsigned long nonBlocking, CSocket* opened) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<u_short>(port));
    return OpenUdpSocketAt(address, nonBlocking, opened);
}

namespace {

// A UDP socket of `family` bound to `local` (`length` bytes), IPv6 ones for
// IPv6 only.
int OpenUdpSocketOf(int family, const sockaddr* local, int length, unsigned long nonBlocking,
                    CSocket* opened) {
    // Not inherited: a program the user starts from here must not hold port 69.
    SOCKET sock =
        WSASocketW(family, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (sock == INVALID_SOCKET) {
        KeepSocketError();
        return -5;
    }
    // Windows reports an ICMP "port unreachable" for an earlier send as a
    // failure of the next receive (WSAECONNRESET): on port 69 or 9978 any
    // host could end the listener's receive that way. Off, as on Linux for
    // unconnected sockets.
    BOOL report = FALSE;
    DWORD returned = 0;
    WSAIoctl(sock, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
             nullptr);
    DWORD v6Only = 1;
    if ((family == AF_INET6 &&
         setsockopt(sock, IPPROTO_IPV6, IPV6_V6ONLY, reinterpret_cast<const char*>(&v6Only),
                    sizeof v6Only) != 0) ||
        bind(sock, local, length) != 0) {
        int error = WSAGetLastError();
        closesocket(sock);
        errno = error;
        return -10;
    }
    u_long mode = nonBlocking ? 1 : 0;
    ioctlsocket(sock, FIONBIO, &mode);
    opened->Reset(sock);
    return 0;
}

}  // namespace

int OpenUdpSocketAt(const sockaddr_in& local, unsigned long nonBlocking, CSocket* opened) {
    return OpenUdpSocketOf(AF_INET, reinterpret_cast<const sockaddr*>(&local), sizeof local,
                           nonBlocking, opened);
}

int OpenUdpSocketAt(const sockaddr_storage& local, unsigned long nonBlocking, CSocket* opened) {
    return OpenUdpSocketOf(local.ss_family, reinterpret_cast<const sockaddr*>(&local),
                           AddressLength(local), nonBlocking, opened);
}

int OpenUdpPort6(int port, unsigned long nonBlocking, CSocket* opened) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(static_cast<u_short>(port));
    return OpenUdpSocketOf(AF_INET6, reinterpret_cast<const sockaddr*>(&address), sizeof address,
                           nonBlocking, opened);
}

int OpenUdpPortFor(const sockaddr_storage& peer, int port, unsigned long nonBlocking,
                   CSocket* opened) {
    return IsIpv6(peer) ? OpenUdpPort6(port, nonBlocking, opened)
                        : OpenUdpPort(port, nonBlocking, opened);
}

bool GetLocalAddress(SocketHandle sock, sockaddr_in* local) {
    int length = sizeof *local;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(local), &length) != 0) {
        KeepSocketError();
        return false;
    }
    return true;
}

bool GetLocalAddress(SocketHandle sock, sockaddr_storage* local) {
    int length = sizeof *local;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(local), &length) != 0) {
        KeepSocketError();
        return false;
    }
    return true;
}

bool ConnectSocket(SocketHandle sock, const sockaddr_storage& peer) {
    if (connect(sock, reinterpret_cast<const sockaddr*>(&peer), AddressLength(peer)) != 0) {
        KeepSocketError();
        return false;
    }
    return true;
}

void CloseSocket(SocketHandle sock) {
    closesocket(sock);
}

bool ConnectSocket(SocketHandle sock, const sockaddr_in& peer) {
    if (connect(sock, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        KeepSocketError();
        return false;
    }
    return true;
}

void InterruptReceive(SocketHandle sock) {
    // A shut-down socket's waits go on to their end under Winsock; cancelling
    // the socket's I/O ends a recv or select under way, from any thread.
    CancelIoEx(reinterpret_cast<HANDLE>(sock), nullptr);
}

void SetReceiveTimeout(SocketHandle sock, int waitMs) {
    // Winsock takes the time-out as a DWORD of milliseconds, not a timeval.
    DWORD wait = static_cast<DWORD>(std::max(waitMs, 1));
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
}

EPortWait WaitForDatagram(SocketHandle sock, int timeoutMs) {
    return WaitReadable(sock, timeoutMs);
}

EPortWait WaitForDatagramNs(SocketHandle sock, int64_t timeoutNs) {
    return WaitReadable(sock, MillisecondsFrom(timeoutNs));
}

ssize_t ReceiveDatagram(SocketHandle sock, std::span<uint8_t> buffer, sockaddr_in* from,
                        int* error) {
    sockaddr_storage sender{};
    const ssize_t length = ReceiveDatagram(sock, buffer, &sender, error);
    std::memcpy(from, &sender, sizeof *from);
    return length;
}

ssize_t ReceiveDatagram(SocketHandle sock, std::span<uint8_t> buffer, sockaddr_storage* from,
                        int* error) {
    int fromLength = sizeof *from;
    int length =
        recvfrom(sock, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0,
                 reinterpret_cast<sockaddr*>(from), &fromLength);
    if (length == SOCKET_ERROR) {
        // A datagram longer than the buffer fails with WSAEMSGSIZE; its
        // rest is gone, like the truncation on Linux.
        *error = WSAGetLastError();
        return -1;
    }
    return length;
}

ssize_t ReceiveFromPeer(SocketHandle sock, std::span<uint8_t> buffer, bool bWait) {
    // Winsock has no MSG_DONTWAIT: a look without waiting asks first whether
    // a datagram is there. Only the owning thread receives, so it stays.
    if (!bWait && WaitReadable(sock, 0) != EPortWait::Readable) {
        return kNothingReceived;
    }
    int got =
        recv(sock, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
    if (got != SOCKET_ERROR) {
        return got;
    }
    int error = WSAGetLastError();
    if (error == WSAEMSGSIZE) {
        // Its real length is not told; one more than the buffer says it
        // did not fit.
        return static_cast<ssize_t>(buffer.size()) + 1;
    }
    if (error == WSAETIMEDOUT || error == WSAEWOULDBLOCK) {
        return kNothingReceived;
    }
    errno = error;
    return -1;
}

bool SendDatagram(SocketHandle sock, std::span<const uint8_t> datagram, bool /*bWait*/) {
    // A UDP send on Winsock does not wait for room in the queue: a datagram
    // that finds none is dropped as if the network had lost it.
    int sent = send(sock, reinterpret_cast<const char*>(datagram.data()),
                    static_cast<int>(datagram.size()), 0);
    if (sent == SOCKET_ERROR) {
        KeepSocketError();
        return false;
    }
    if (sent != static_cast<int>(datagram.size())) {
        errno = 0;
        return false;
    }
    return true;
}

bool SendDatagramTo(SocketHandle sock, std::span<const uint8_t> datagram, const sockaddr_in& to) {
    int sent = sendto(sock, reinterpret_cast<const char*>(datagram.data()),
                      static_cast<int>(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                      sizeof to);
    if (sent == SOCKET_ERROR) {
        KeepSocketError();
        return false;
    }
    return sent == static_cast<int>(datagram.size());
}

bool SendDatagramTo(SocketHandle sock, std::span<const uint8_t> datagram,
                    const sockaddr_storage& to) {
    int sent = sendto(sock, reinterpret_cast<const char*>(datagram.data()),
                      static_cast<int>(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                      AddressLength(to));
    if (sent == SOCKET_ERROR) {
        KeepSocketError();
        return false;
    }
    return sent == static_cast<int>(datagram.size());
}

std::size_t SendDatagrams(SocketHandle sock, std::span<const CDatagramView> datagrams) {
    // Winsock has no batch send for UDP: one send per datagram.
    std::size_t done = 0;
    for (const CDatagramView& datagram : datagrams) {
        if (!SendDatagram(sock, {datagram.m_data, datagram.m_length})) {
            if (errno == 0) {
                errno = WSAEMSGSIZE;
            }
            return done;
        }
        ++done;
    }
    return done;
}

int GrowReceiveQueue(SocketHandle sock, int bytes) {
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
    int granted = 0;
    int length = sizeof granted;
    getsockopt(sock, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&granted), &length);
    return granted;
}

bool CountQueueDrops(SocketHandle /*sock*/) {
    // Winsock keeps no count of the datagrams a full queue dropped.
    return false;
}

int ReceiveBatch(SocketHandle sock, std::span<CReceiveSlot> out, uint32_t* /*queueDrops*/,
                 int* error) {
    // One recvfrom per datagram: Winsock has no batch receive for UDP.
    int got = 0;
    for (CReceiveSlot& slot : out) {
        int fromLength = sizeof *slot.m_from;
        int length = recvfrom(sock, reinterpret_cast<char*>(slot.m_buffer),
                              static_cast<int>(slot.m_capacity), 0,
                              reinterpret_cast<sockaddr*>(slot.m_from), &fromLength);
        if (length != SOCKET_ERROR) {
            slot.m_length = static_cast<std::size_t>(length);
            slot.m_bTooLong = false;
            ++got;
            continue;
        }
        int failure = WSAGetLastError();
        if (failure == WSAEMSGSIZE) {
            slot.m_length = slot.m_capacity;
            slot.m_bTooLong = true;
            ++got;
            continue;
        }
        if (failure == WSAEWOULDBLOCK || failure == WSAECONNRESET || failure == WSAEINTR) {
            break;
        }
        if (got == 0) {
            *error = failure;
            return -1;
        }
        break;
    }
    return got;
}
