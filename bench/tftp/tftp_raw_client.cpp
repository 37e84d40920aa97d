// A minimal TFTP read client for the benchmark: one RRQ in octet mode with no
// options, then per block one recv and one send of the ACK, the data going to
// the output file through a large buffer. Against it a server's own cost per
// block shows, with little of a client's cost on top (tftp-hpa's client spends
// a write and timer calls on every block).
// Usage: tftp_raw_client SERVER_IPV4 NAME OUTPUT
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = 512;
constexpr std::size_t kHeaderSize = 4;
constexpr int kMaxWaits = 5;

bool WriteAll(int file, const uint8_t* bytes, std::size_t length) {
    while (length > 0) {
        ssize_t written = write(file, bytes, length);
        if (written <= 0) {
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SERVER_IPV4 NAME OUTPUT\n", argv[0]);
        return 2;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(69);
    if (inet_pton(AF_INET, argv[1], &server.sin_addr) != 1) {
        std::fprintf(stderr, "bad address %s\n", argv[1]);
        return 2;
    }
    int output = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (output < 0 || sock < 0) {
        std::perror("open");
        return 1;
    }
    timeval wait{1, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    std::vector<uint8_t> request = {0, 1};
    request.insert(request.end(), argv[2], argv[2] + std::strlen(argv[2]) + 1);
    static const char kMode[] = "octet";
    request.insert(request.end(), kMode, kMode + sizeof kMode);
    if (sendto(sock, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&server),
               sizeof server) < 0) {
        std::perror("sendto");
        return 1;
    }

    std::vector<uint8_t> pending;
    pending.reserve(1 << 20);
    uint8_t packet[kHeaderSize + kBlockSize + 1];
    uint8_t ack[kHeaderSize] = {0, 4, 0, 0};
    uint16_t expected = 1;
    bool bConnected = false;
    int waits = 0;
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t got = recvfrom(sock, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from),
                               &fromLength);
        if (got < 0) {
            if (++waits > kMaxWaits) {
                std::fprintf(stderr, "no answer\n");
                return 1;
            }
            if (bConnected) {
                send(sock, ack, sizeof ack, 0);
            } else {
                sendto(sock, request.data(), request.size(), 0,
                       reinterpret_cast<sockaddr*>(&server), sizeof server);
            }
            continue;
        }
        waits = 0;
        if (got >= 4 && packet[1] == 5) {
            std::fprintf(stderr, "error %d: %.*s\n", packet[2] << 8 | packet[3],
                         static_cast<int>(got - 4), packet + 4);
            return 1;
        }
        if (got < 4 || packet[1] != 3 || got > static_cast<ssize_t>(kHeaderSize + kBlockSize)) {
            continue;
        }
        if (!bConnected) {
            // The transfer's own port: from now on only its datagrams arrive.
            connect(sock, reinterpret_cast<sockaddr*>(&from), sizeof from);
            bConnected = true;
        }
        uint16_t block = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
        if (block != expected) {
            // An old block again: our ACK was lost, so say it once more.
            send(sock, ack, sizeof ack, 0);
            continue;
        }
        std::size_t length = static_cast<std::size_t>(got) - kHeaderSize;
        pending.insert(pending.end(), packet + kHeaderSize, packet + got);
        ack[2] = packet[2];
        ack[3] = packet[3];
        send(sock, ack, sizeof ack, 0);
        ++expected;
        if (pending.size() >= (1 << 20) || length < kBlockSize) {
            if (!WriteAll(output, pending.data(), pending.size())) {
                std::perror("write");
                return 1;
            }
            pending.clear();
        }
        if (length < kBlockSize) {
            break;
        }
    }
    close(sock);
    return close(output) == 0 ? 0 : 1;
}
