#include "tftp/udp_port.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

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
        int error = errno;
        close(sock);
        errno = error;
        return -10;
    }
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
        return errno == EINTR ? EPortWait::Quiet : EPortWait::Failed;
    }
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
    if (static_cast<std::size_t>(length) > buffer.size()) {
        *error = EMSGSIZE;
        return -1;
    }
    return length;
}
