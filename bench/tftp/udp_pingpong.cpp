// The lock-step limit of this machine's loopback: a 516-byte datagram out, a
// 4-byte datagram back, one at a time, as a TFTP transfer of 512-byte blocks
// would exchange them with no work on either side. Prints round trips per
// second and the payload rate they would carry.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

int BoundSocket(sockaddr_in* address) {
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    address->sin_family = AF_INET;
    address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address->sin_port = 0;
    bind(sock, reinterpret_cast<sockaddr*>(address), sizeof *address);
    socklen_t length = sizeof *address;
    getsockname(sock, reinterpret_cast<sockaddr*>(address), &length);
    return sock;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 65535;
    sockaddr_in serverAddress{};
    sockaddr_in clientAddress{};
    int server = BoundSocket(&serverAddress);
    int client = BoundSocket(&clientAddress);
    connect(server, reinterpret_cast<sockaddr*>(&clientAddress), sizeof clientAddress);
    connect(client, reinterpret_cast<sockaddr*>(&serverAddress), sizeof serverAddress);

    std::thread sender([&] {
        char block[516] = {0, 3};
        char ack[16];
        for (int i = 0; i < rounds; ++i) {
            send(server, block, sizeof block, 0);
            recv(server, ack, sizeof ack, 0);
        }
    });
    char block[516];
    char ack[4] = {0, 4};
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        recv(client, block, sizeof block, 0);
        send(client, ack, sizeof ack, 0);
    }
    sender.join();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %.2f\n", seconds * 1e6 / rounds, rounds * 512.0 / seconds / 1e6);
    return 0;
}
