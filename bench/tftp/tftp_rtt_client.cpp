// A TFTP read client for the benchmark that looks like a device on a real
// network: before each ACK it sends it waits a chosen round-trip time, so the
// server pays one round trip per ACK as it would on a LAN. It asks for a block
// size and a window (RFC 2348, RFC 7440) unless both are left at 0, acknowledges
// each whole window (or the last block), and on a gap acknowledges the last
// block it has in order.
// Usage: tftp_rtt_client SERVER NAME OUTPUT RTT_US BLKSIZE WINDOWSIZE
//   BLKSIZE and WINDOWSIZE 0: a plain request without options (512, lock step).
//   SERVER: an IPv4 address (127.0.0.1) or an IPv6 one (::1).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rtt_client_support.h"

namespace {

constexpr std::size_t kHeaderSize = 4;
constexpr int kMaxWaits = 20;

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s SERVER NAME OUTPUT RTT_US BLKSIZE WINDOWSIZE\n", argv[0]);
        return 2;
    }
    sockaddr_storage server{};
    socklen_t serverLength = 0;
    auto& four = reinterpret_cast<sockaddr_in&>(server);
    auto& six = reinterpret_cast<sockaddr_in6&>(server);
    if (inet_pton(AF_INET, argv[1], &four.sin_addr) == 1) {
        four.sin_family = AF_INET;
        four.sin_port = htons(69);
        serverLength = sizeof four;
    } else if (inet_pton(AF_INET6, argv[1], &six.sin6_addr) == 1) {
        six.sin6_family = AF_INET6;
        six.sin6_port = htons(69);
        serverLength = sizeof six;
    } else {
        std::fprintf(stderr, "bad address %s\n", argv[1]);
        return 2;
    }
    const long rttMicroseconds = std::atol(argv[4]);
    const unsigned long askedBlockSize = std::strtoul(argv[5], nullptr, 10);
    const unsigned long askedWindow = std::strtoul(argv[6], nullptr, 10);
    int output = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    int sock = socket(server.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (output < 0 || sock < 0) {
        std::perror("open");
        return 1;
    }
    int bufferBytes = 4 << 20;
    setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    timeval wait{0, 200000};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    std::vector<uint8_t> request = {0, 1};
    PutString(&request, argv[2]);
    PutString(&request, "octet");
    if (askedBlockSize > 0) {
        PutString(&request, "blksize");
        PutString(&request, std::to_string(askedBlockSize));
    }
    if (askedWindow > 0) {
        PutString(&request, "windowsize");
        PutString(&request, std::to_string(askedWindow));
    }
    if (sendto(sock, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&server),
               serverLength) < 0) {
        std::perror("sendto");
        return 1;
    }

    std::size_t blockSize = 512;
    unsigned long window = 1;
    std::vector<uint8_t> packet(65536);
    std::vector<uint8_t> pending;
    pending.reserve(1 << 20);
    uint8_t ack[kHeaderSize] = {0, 4, 0, 0};
    uint16_t expected = 1;
    unsigned long inWindow = 0;
    bool bConnected = false;
    int waits = 0;
    const auto sendAck = [&](uint16_t block) {
        ack[2] = static_cast<uint8_t>(block >> 8);
        ack[3] = static_cast<uint8_t>(block & 0xFF);
        WaitRoundTrip(rttMicroseconds);
        send(sock, ack, sizeof ack, 0);
    };
    for (;;) {
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        ssize_t got = recvfrom(sock, packet.data(), packet.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) {
            if (++waits > kMaxWaits) {
                std::fprintf(stderr, "no answer\n");
                return 1;
            }
            if (bConnected) {
                sendAck(static_cast<uint16_t>(expected - 1));
            } else {
                sendto(sock, request.data(), request.size(), 0,
                       reinterpret_cast<sockaddr*>(&server), serverLength);
            }
            inWindow = 0;
            continue;
        }
        waits = 0;
        if (!bConnected && got >= 2 && (packet[1] == 3 || packet[1] == 6)) {
            // The transfer's own port: from now on only its datagrams arrive.
            connect(sock, reinterpret_cast<sockaddr*>(&from), fromLength);
            bConnected = true;
        }
        if (got >= 4 && packet[1] == 5) {
            std::fprintf(stderr, "error %d: %.*s\n", packet[2] << 8 | packet[3],
                         static_cast<int>(got - 4), packet.data() + 4);
            return 1;
        }
        if (got >= 2 && packet[1] == 6 && expected == 1) {
            std::size_t length = static_cast<std::size_t>(got);
            if (unsigned long value = OackValue(packet.data(), length, "blksize")) {
                blockSize = value;
            }
            if (unsigned long value = OackValue(packet.data(), length, "windowsize")) {
                window = value;
            }
            sendAck(0);
            continue;
        }
        if (got < 4 || packet[1] != 3) {
            continue;
        }
        uint16_t block = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
        if (block != expected) {
            continue;  // out of order: the wait for the window brings it back
        }
        std::size_t length = static_cast<std::size_t>(got) - kHeaderSize;
        pending.insert(pending.end(), packet.data() + kHeaderSize, packet.data() + got);
        ++expected;
        bool last = length < blockSize;
        if (++inWindow == window || last) {
            sendAck(block);
            inWindow = 0;
        }
        if (pending.size() >= (1 << 20) || last) {
            if (write(output, pending.data(), pending.size()) !=
                static_cast<ssize_t>(pending.size())) {
                std::perror("write");
                return 1;
            }
            pending.clear();
        }
        if (last) {
            break;
        }
    }
    close(sock);
    return close(output) == 0 ? 0 : 1;
}
