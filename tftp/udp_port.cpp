#include "tftp/udp_port.h"

#include <netinet/in.h>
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
