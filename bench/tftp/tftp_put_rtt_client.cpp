// A TFTP write client for the benchmark that looks like a device on a real
// network: before each window of DATA it sends after an ACK it waits a chosen
// round-trip time, so the server pays one round trip per ACK as it would on a
// LAN. It asks for a block size and a window (RFC 2348, RFC 7440) unless both
// are left at 0, sends a whole window (or up to the last block) and waits for
// the ACK that moves it; when none comes it sends the window again from the
// first block not acknowledged.
// Usage: tftp_put_rtt_client SERVER_IPV4 INPUT NAME RTT_US BLKSIZE WINDOWSIZE
//   BLKSIZE and WINDOWSIZE 0: a plain request without options (512, lock step).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
        std::fprintf(stderr, "usage: %s SERVER_IPV4 INPUT NAME RTT_US BLKSIZE WINDOWSIZE\n",
                     argv[0]);
        return 2;
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(69);
    if (inet_pton(AF_INET, argv[1], &server.sin_addr) != 1) {
        std::fprintf(stderr, "bad address %s\n", argv[1]);
        return 2;
    }
    const long rttMicroseconds = std::atol(argv[4]);
    const unsigned long askedBlockSize = std::strtoul(argv[5], nullptr, 10);
    const unsigned long askedWindow = std::strtoul(argv[6], nullptr, 10);
    int input = open(argv[2], O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (input < 0 || fstat(input, &status) != 0) {
        std::perror("open");
        return 1;
    }
    std::vector<uint8_t> content(static_cast<std::size_t>(status.st_size));
    for (std::size_t done = 0; done < content.size();) {
        ssize_t got = read(input, content.data() + done, content.size() - done);
        if (got <= 0) {
            std::perror("read");
            return 1;
        }
        done += static_cast<std::size_t>(got);
    }
    close(input);
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        std::perror("socket");
        return 1;
    }
    int bufferBytes = 4 << 20;
    setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    timeval wait{0, 200000};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    std::vector<uint8_t> request = {0, 2};
    PutString(&request, argv[3]);
    PutString(&request, "octet");
    if (askedBlockSize > 0) {
        PutString(&request, "blksize");
        PutString(&request, std::to_string(askedBlockSize));
    }
    if (askedWindow > 0) {
        PutString(&request, "windowsize");
        PutString(&request, std::to_string(askedWindow));
    }
    sendto(sock, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&server),
           sizeof server);

    std::size_t blockSize = 512;
    unsigned long window = 1;
    std::vector<uint8_t> packet(65536);
    bool bConnected = false;
    uint64_t acknowledged = 0;  // blocks acknowledged, counted on past 65535
    uint64_t lastBlock = 0;     // set once the block size is known
    int waits = 0;
    std::vector<uint8_t> data(kHeaderSize + 65536);
    const auto sendWindow = [&] {
        for (uint64_t number = acknowledged + 1;
             number <= lastBlock && number <= acknowledged + window; ++number) {
            std::size_t offset = static_cast<std::size_t>(number - 1) * blockSize;
            std::size_t length = std::min(blockSize, content.size() - offset);
            data[0] = 0;
            data[1] = 3;
            data[2] = static_cast<uint8_t>(number >> 8);
            data[3] = static_cast<uint8_t>(number);
            std::memcpy(data.data() + kHeaderSize, content.data() + offset, length);
            send(sock, data.data(), kHeaderSize + length, 0);
        }
    };
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t got = recvfrom(sock, packet.data(), packet.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 0) {
            if (++waits > kMaxWaits) {
                std::fprintf(stderr, "no answer\n");
                return 1;
            }
            if (bConnected) {
                sendWindow();
            } else {
                sendto(sock, request.data(), request.size(), 0,
                       reinterpret_cast<sockaddr*>(&server), sizeof server);
            }
            continue;
        }
        waits = 0;
        if (got >= 4 && packet[1] == 5) {
            std::fprintf(stderr, "error %d: %.*s\n", packet[2] << 8 | packet[3],
                         static_cast<int>(got - 4), packet.data() + 4);
            return 1;
        }
        if (!bConnected) {
            if (got < 2 || (packet[1] != 4 && packet[1] != 6)) {
                continue;
            }
            connect(sock, reinterpret_cast<sockaddr*>(&from), sizeof from);
            bConnected = true;
            if (packet[1] == 6) {
                std::size_t length = static_cast<std::size_t>(got);
                if (unsigned long value = OackValue(packet.data(), length, "blksize")) {
                    blockSize = value;
                }
                if (unsigned long value = OackValue(packet.data(), length, "windowsize")) {
                    window = value;
                }
            }
            lastBlock = content.size() / blockSize + 1;
            WaitRoundTrip(rttMicroseconds);
            sendWindow();
            continue;
        }
        if (got < 4 || packet[1] != 4) {
            continue;
        }
        // The ACK's 16 bits, taken as the nearest block at or after the last
        // one acknowledged.
        uint16_t block = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
        uint64_t number =
            acknowledged + static_cast<uint16_t>(block - static_cast<uint16_t>(acknowledged));
        if (number <= acknowledged || number > acknowledged + window) {
            continue;
        }
        acknowledged = number;
        if (acknowledged >= lastBlock) {
            break;
        }
        WaitRoundTrip(rttMicroseconds);
        sendWindow();
    }
    close(sock);
    return 0;
}
