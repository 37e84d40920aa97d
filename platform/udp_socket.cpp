/*
 * Wraps the POSIX socket calls that the UDP listeners and transfers use: opening a datagram socket
 * bound to a port on any local IPv4 or IPv6 address, turning addresses into text, waiting for and
 * receiving datagrams, and sending them one at a time or in batches. The opening functions report
 * failure with small negative codes, keep errno from the failed call, and hand a new socket to a
 * CSocket. The sockaddr_storage forms pick the family from the address and pass non-IPv6 addresses
 * to the IPv4 path. Each batch call moves at most 64 datagrams per system call.
 */
#include "platform/udp_socket.h"

#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Cleared first, so a failed inet_ntop leaves "" rather than whatever the array held before.
void FormatAddress(const sockaddr_in& address, char (&text)[kAddressTextSize]) {
    text[0] = '\0';
    inet_ntop(AF_INET, &address.sin_addr, text, kAddressTextSize);
}

void FormatAddress(const sockaddr_storage& address, char (&text)[kAddressTextSize]) {
    text[0] = '\0';
    if (address.ss_family == AF_INET6) {
        const auto& six = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &six.sin6_addr, text, kAddressTextSize);
        if (six.sin6_scope_id != 0) {
            // The interface's name, as `ip address` lists it and as ping or
            // curl take it after the "%"; its number once it has none.
            char szName[IF_NAMESIZE] = {};
            // The suffix is written after the address into the room left, and snprintf cuts it
            // short rather than overflow: "fe80::1" uses 7 bytes, so "%eth0" starts at byte 7.
            const std::size_t used = std::strlen(text);
            if (if_indextoname(six.sin6_scope_id, szName)) {
                std::snprintf(text + used, kAddressTextSize - used, "%%%s", szName);
            } else {
                std::snprintf(text + used, kAddressTextSize - used, "%%%u", six.sin6_scope_id);
            }
        }
    } else if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                  kAddressTextSize);
    }
}

// Binds to any IPv4 address of the computer; port 0 lets the system pick one, which
// GetLocalAddress then reads back.
int OpenUdpPort(int port, unsigned long nonBlocking, CSocket* opened) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return OpenUdpSocketAt(address, nonBlocking, opened);
}

int OpenUdpSocketAt(const sockaddr_in& local, unsigned long nonBlocking, CSocket* opened) {
    SocketHandle sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        // -5 means no socket could be made and -10 that it could not be bound; in both cases errno
        // tells why and `opened` is left as it was.
        return -5;
    }
    if (bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // close may change errno, so the bind's error is saved and put back for the caller.
        int error = errno;
        close(sock);
        errno = error;
        return -10;
    }
    int mode = nonBlocking ? 1 : 0;
    ioctl(sock, FIONBIO, &mode);
    // Reset closes any socket `opened` held and takes the new one only once it is bound.
    opened->Reset(sock);
    return 0;
}

int OpenUdpPort6(int port, unsigned long nonBlocking, CSocket* opened) {
    sockaddr_storage address{};
    auto& six = reinterpret_cast<sockaddr_in6&>(address);
    six.sin6_family = AF_INET6;
    six.sin6_addr = in6addr_any;
    six.sin6_port = htons(static_cast<uint16_t>(port));
    return OpenUdpSocketAt(address, nonBlocking, opened);
}

int OpenUdpSocketAt(const sockaddr_storage& local, unsigned long nonBlocking, CSocket* opened) {
    if (!IsIpv6(local)) {
        return OpenUdpSocketAt(reinterpret_cast<const sockaddr_in&>(local), nonBlocking, opened);
    }
    SocketHandle sock = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return -5;
    }
    // IPV6_V6ONLY keeps this socket to IPv6 alone, so an IPv4 socket can bind the same port beside
    // it; a failure of either call is reported as -10.
    int on = 1;
    if (setsockopt(sock, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0 ||
        bind(sock, reinterpret_cast<const sockaddr*>(&local), sizeof(sockaddr_in6)) != 0) {
        int error = errno;
        close(sock);
        errno = error;
        return -10;
    }
    int mode = nonBlocking ? 1 : 0;
    ioctl(sock, FIONBIO, &mode);
    opened->Reset(sock);
    return 0;
}

int OpenUdpPortFor(const sockaddr_storage& peer, int port, unsigned long nonBlocking,
                   CSocket* opened) {
    return IsIpv6(peer) ? OpenUdpPort6(port, nonBlocking, opened)
                        : OpenUdpPort(port, nonBlocking, opened);
}

bool GetLocalAddress(SocketHandle sock, sockaddr_in* local) {
    socklen_t length = sizeof *local;
    return getsockname(sock, reinterpret_cast<sockaddr*>(local), &length) == 0;
}

bool GetLocalAddress(SocketHandle sock, sockaddr_storage* local) {
    socklen_t length = sizeof *local;
    return getsockname(sock, reinterpret_cast<sockaddr*>(local), &length) == 0;
}

void CloseSocket(SocketHandle sock) {
    close(sock);
}

bool ConnectSocket(SocketHandle sock, const sockaddr_in& peer) {
    return connect(sock, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0;
}

bool ConnectSocket(SocketHandle sock, const sockaddr_storage& peer) {
    return connect(sock, reinterpret_cast<const sockaddr*>(&peer),
                   static_cast<socklen_t>(AddressLength(peer))) == 0;
}

void InterruptReceive(SocketHandle sock) {
    // The socket takes nothing more: every wait on it ends, now and later.
    shutdown(sock, SHUT_RD);
}

// Splits milliseconds for timeval, so 2500 gives 2 seconds and 500000 microseconds; a receive that
// waits longer fails with EAGAIN, and 0 waits without end.
void SetReceiveTimeout(SocketHandle sock, int waitMs) {
    timeval wait{};
    wait.tv_sec = waitMs / 1000;
    wait.tv_usec = (waitMs % 1000) * 1000;
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
}

EPortWait WaitForDatagram(SocketHandle sock, int timeoutMs) {
    // poll rather than select: with many transfers running, descriptors past
    // FD_SETSIZE are ordinary.
    pollfd readable{sock, POLLIN, 0};
    int ready = poll(&readable, 1, timeoutMs);
    if (ready < 0) {
        // A signal that cuts the wait short counts as a quiet pass, so the caller just waits
        // again.
        return errno == EINTR ? EPortWait::Quiet : EPortWait::Failed;
    }
    // Only POLLIN counts here: a socket that shows only an error reports Quiet, unlike the
    // nanosecond wait.
    return ready > 0 && (readable.revents & POLLIN) ? EPortWait::Readable : EPortWait::Quiet;
}

EPortWait WaitForDatagramNs(SocketHandle sock, int64_t timeoutNs) {
    timespec timeout{static_cast<time_t>(timeoutNs / 1000000000),
                     static_cast<long>(timeoutNs % 1000000000)};
    pollfd readable{sock, POLLIN, 0};
    int ready = ppoll(&readable, 1, &timeout, nullptr);
    if (ready < 0) {
        return errno == EINTR ? EPortWait::Quiet : EPortWait::Failed;
    }
    // A socket in error (an ICMP report) is readable too: the receive tells.
    return ready > 0 ? EPortWait::Readable : EPortWait::Quiet;
}

ssize_t ReceiveDatagram(SocketHandle sock, std::span<uint8_t> buffer, sockaddr_in* from,
                        int* error) {
    sockaddr_storage sender{};
    const ssize_t length = ReceiveDatagram(sock, buffer, &sender, error);
    // Copies only the first sizeof(sockaddr_in) bytes of the sender, which read as an IPv4 address
    // only when the sender was IPv4.
    std::memcpy(from, &sender, sizeof *from);
    return length;
}

ssize_t ReceiveDatagram(SocketHandle sock, std::span<uint8_t> buffer, sockaddr_storage* from,
                        int* error) {
    socklen_t fromLength = sizeof *from;
    // MSG_TRUNC makes recvfrom return the datagram's real length, so one that
    // did not fit the buffer is told apart from one that did.
    ssize_t length = recvfrom(sock, buffer.data(), buffer.size(), MSG_TRUNC,
                              reinterpret_cast<sockaddr*>(from), &fromLength);
    if (length < 0) {
        *error = errno;
        return -1;
    }
    // For example, a 600-byte datagram into a 516-byte buffer returns 600, which is more than the
    // buffer, so it is refused with kDatagramTooLong even though its first 516 bytes were written.
    if (static_cast<std::size_t>(length) > buffer.size()) {
        *error = kDatagramTooLong;
        return -1;
    }
    return length;
}

ssize_t ReceiveFromPeer(SocketHandle sock, std::span<uint8_t> buffer, bool bWait) {
    // MSG_TRUNC returns the datagram's full length, which the caller must compare with
    // buffer.size(); with bWait false the call never blocks.
    ssize_t got = recv(sock, buffer.data(), buffer.size(), MSG_TRUNC | (bWait ? 0 : MSG_DONTWAIT));
    // No datagram waiting, or a receive timeout that ran out, gives kNothingReceived; any other
    // failure returns -1 with errno set.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return kNothingReceived;
    }
    return got;
}

bool SendDatagram(SocketHandle sock, std::span<const uint8_t> datagram, bool bWait) {
    ssize_t sent =
        send(sock, datagram.data(), datagram.size(), MSG_NOSIGNAL | (bWait ? 0 : MSG_DONTWAIT));
    // A short send is no system error, and errno 0 tells the caller so, while a failed send keeps
    // the system's errno.
    if (sent >= 0 && sent != static_cast<ssize_t>(datagram.size())) {
        errno = 0;
    }
    return sent == static_cast<ssize_t>(datagram.size());
}

bool SendDatagramTo(SocketHandle sock, std::span<const uint8_t> datagram, const sockaddr_in& to) {
    ssize_t sent = sendto(sock, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                          reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return sent == static_cast<ssize_t>(datagram.size());
}

bool SendDatagramTo(SocketHandle sock, std::span<const uint8_t> datagram,
                    const sockaddr_storage& to) {
    ssize_t sent =
        sendto(sock, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&to), static_cast<socklen_t>(AddressLength(to)));
    return sent == static_cast<ssize_t>(datagram.size());
}

// Sends on a connected socket, since no message names an address, in batches of at most 64: 150
// datagrams go as 64, 64 and 22. Returns how many went out, in order, before the first failure.
std::size_t SendDatagrams(SocketHandle sock, std::span<const CDatagramView> datagrams) {
    constexpr std::size_t kMaxBatch = 64;
    mmsghdr messages[kMaxBatch] = {};
    iovec parts[kMaxBatch];
    std::size_t done = 0;
    while (done < datagrams.size()) {
        std::size_t count = std::min(datagrams.size() - done, kMaxBatch);
        for (std::size_t i = 0; i < count; ++i) {
            parts[i] = {const_cast<uint8_t*>(datagrams[done + i].m_data),
                        datagrams[done + i].m_length};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        int sent = sendmmsg(sock, messages, static_cast<unsigned>(count), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            // A signal before anything was sent retries the same batch.
            continue;
        }
        if (sent <= 0) {
            return done;
        }
        for (int i = 0; i < sent; ++i) {
            // A datagram sent only in part counts as a failure with EMSGSIZE, and it and those
            // after it in the batch are not counted.
            if (messages[i].msg_len != parts[i].iov_len) {
                errno = EMSGSIZE;
                return done;
            }
            ++done;
        }
    }
    return done;
}

int GrowReceiveQueue(SocketHandle sock, int bytes) {
    // The privileged call goes past net.core.rmem_max; a user's call is cut
    // to it.
    if (setsockopt(sock, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
        // Without the privilege, SO_RCVBUFFORCE fails and the ordinary option, capped by the
        // system, is used instead.
        setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    int granted = 0;
    socklen_t length = sizeof granted;
    // Returns the size the system reports, which on Linux is twice what was set; granted stays 0
    // when getsockopt fails.
    getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &granted, &length);
    return granted;
}

bool CountQueueDrops(SocketHandle sock) {
    int on = 1;
    // With SO_RXQ_OVFL on, each received datagram carries the socket's count of datagrams dropped
    // because its queue was full, which ReceiveBatch reads.
    return setsockopt(sock, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) == 0;
}

int ReceiveBatch(SocketHandle sock, std::span<CReceiveSlot> out, uint32_t* queueDrops, int* error) {
    constexpr std::size_t kMaxBatch = 64;
    constexpr std::size_t kControlSize = CMSG_SPACE(sizeof(uint32_t));
    std::size_t count = std::min(out.size(), kMaxBatch);
    mmsghdr messages[kMaxBatch] = {};
    iovec buffers[kMaxBatch];
    alignas(cmsghdr) uint8_t control[kMaxBatch][kControlSize];
    for (std::size_t i = 0; i < count; ++i) {
        buffers[i] = {out[i].m_buffer, out[i].m_capacity};
        msghdr& header = messages[i].msg_hdr;
        header.msg_name = out[i].m_from;
        header.msg_namelen = sizeof *out[i].m_from;
        header.msg_iov = &buffers[i];
        header.msg_iovlen = 1;
        header.msg_control = control[i];
        header.msg_controllen = kControlSize;
    }
    int got = recvmmsg(sock, messages, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    if (got < 0) {
        // Nothing waiting, or a signal, gives 0 received rather than an error.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return 0;
        }
        *error = errno;
        return -1;
    }
    for (int i = 0; i < got; ++i) {
        msghdr& header = messages[i].msg_hdr;
        CReceiveSlot& slot = out[static_cast<std::size_t>(i)];
        slot.m_length = messages[i].msg_len;
        slot.m_bTooLong = (header.msg_flags & MSG_TRUNC) != 0;
        for (cmsghdr* part = CMSG_FIRSTHDR(&header); part; part = CMSG_NXTHDR(&header, part)) {
            if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SO_RXQ_OVFL) {
                // Each message that carries the count overwrites *queueDrops, so the last one's
                // value is left; when none carries it, *queueDrops is unchanged.
                std::memcpy(queueDrops, CMSG_DATA(part), sizeof *queueDrops);
            }
        }
    }
    // Slots past the count returned keep what they held.
    return got;
}
