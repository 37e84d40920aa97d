/*
 * Wraps the socket calls the server needs. It opens an IPv4 UDP port bound to every local address,
 * waits for a datagram with poll, and receives one datagram while telling apart one that was too
 * long. It can also enlarge the receive queue, switch on the queue-drop counter, and take up to 64
 * datagrams in one recvmmsg call, reading that counter from their control data. Failures come back
 * as negative results, with errno handed out through an error pointer where one is taken.
 */
#include "tftp/udp_port.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// Returns the descriptor, or one negative value when the socket cannot be made and another when
// bind fails.
int OpenUdpPort(int port, unsigned long nonBlocking) {
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        return -5;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // close may change errno, so the bind failure's errno is saved and put back for the
        // caller.
        int error = errno;
        close(sock);
        errno = error;
        return -10;
    }
    // Any nonzero nonBlocking makes the socket non-blocking through FIONBIO.
    int mode = nonBlocking ? 1 : 0;
    ioctl(sock, FIONBIO, &mode);
    return sock;
}

EPortWait WaitForDatagram(int sock, int timeoutMs) {
    // poll rather than select: with many transfers running, descriptors past
    // FD_SETSIZE are ordinary.
    pollfd readable{sock, POLLIN, 0};
    int ready = poll(&readable, 1, timeoutMs);
    if (ready < 0) {
        // A signal during the wait counts as a quiet wait, so the caller simply waits again.
        return errno == EINTR ? EPortWait::Quiet : EPortWait::Failed;
    }
    // Only a set POLLIN counts as readable. Error bits alone, or a timeout, give Quiet.
    return ready > 0 && (readable.revents & POLLIN) ? EPortWait::Readable : EPortWait::Quiet;
}

ssize_t ReceiveDatagram(int sock, std::span<uint8_t> buffer, sockaddr_in* from, int* error) {
    socklen_t fromLength = sizeof *from;
    // MSG_TRUNC makes recvfrom return the datagram's real length, so one that
    // did not fit the buffer is told apart from one that did.
    ssize_t length = recvfrom(sock, buffer.data(), buffer.size(), MSG_TRUNC,
                              reinterpret_cast<sockaddr*>(from), &fromLength);
    if (length < 0) {
        *error = errno;
        return -1;
    }
    // With MSG_TRUNC the returned length can exceed the buffer. For example, a 600-byte datagram
    // read into a 516-byte buffer returns 600 and is reported as EMSGSIZE, and that datagram is
    // gone from the queue.
    if (static_cast<std::size_t>(length) > buffer.size()) {
        *error = EMSGSIZE;
        return -1;
    }
    return length;
}

int GrowReceiveQueue(int sock, int bytes) {
    // The privileged call goes past net.core.rmem_max; a user's call is cut
    // to it.
    if (setsockopt(sock, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
        // The forced size needs privilege. Without it, the plain option is tried, and the kernel
        // caps it.
        setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    int granted = 0;
    socklen_t length = sizeof granted;
    // Returns the size the kernel reports, which on Linux is double the value set. The result is 0
    // if the query fails.
    getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &granted, &length);
    return granted;
}

bool CountQueueDrops(int sock) {
    int on = 1;
    // Once set, a received message can carry the socket's dropped-datagram count as control data.
    // The result is false when the option is refused.
    return setsockopt(sock, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on) == 0;
}

int ReceiveBatch(int sock, std::span<CReceivedDatagram> out, uint32_t* queueDrops, int* error) {
    constexpr std::size_t kMaxBatch = 64;
    constexpr std::size_t kControlSize = CMSG_SPACE(sizeof(uint32_t));
    std::size_t count = std::min(out.size(), kMaxBatch);
    // Zeroed so that every header's flags and lengths start clear.
    mmsghdr messages[kMaxBatch] = {};
    iovec buffers[kMaxBatch];
    alignas(cmsghdr) uint8_t control[kMaxBatch][kControlSize];
    for (std::size_t i = 0; i < count; ++i) {
        RequestBlock& block = out[i].m_block;
        buffers[i] = {block.m_datagram, sizeof block.m_datagram};
        msghdr& header = messages[i].msg_hdr;
        header.msg_name = &block.m_from;
        header.msg_namelen = sizeof block.m_from;
        header.msg_iov = &buffers[i];
        header.msg_iovlen = 1;
        header.msg_control = control[i];
        header.msg_controllen = kControlSize;
    }
    // MSG_DONTWAIT with no timeout makes the call return at once with what is queued. Having
    // nothing queued, or being interrupted, is reported as 0 datagrams.
    int got = recvmmsg(sock, messages, static_cast<unsigned>(count), MSG_DONTWAIT, nullptr);
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            return 0;
        }
        *error = errno;
        return -1;
    }
    for (int i = 0; i < got; ++i) {
        msghdr& header = messages[i].msg_hdr;
        out[static_cast<std::size_t>(i)].m_block.m_length = messages[i].msg_len;
        // MSG_TRUNC in the message flags marks a datagram longer than its buffer.
        out[static_cast<std::size_t>(i)].m_bTooLong = (header.msg_flags & MSG_TRUNC) != 0;
        for (cmsghdr* part = CMSG_FIRSTHDR(&header); part; part = CMSG_NXTHDR(&header, part)) {
            if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SO_RXQ_OVFL) {
                // Each message's count overwrites the last, so *queueDrops ends with the latest
                // value. It is left as it was when no message carries one.
                std::memcpy(queueDrops, CMSG_DATA(part), sizeof *queueDrops);
            }
        }
    }
    return got;
}
