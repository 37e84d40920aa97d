// The lock-step limit of this machine's loopback: a 516-byte datagram out, a
// 4-byte datagram back, one at a time, as a TFTP transfer of 512-byte blocks
// would exchange them with no work on either side. Prints the microseconds of
// one round trip and the payload rate (MB/s) it would carry.
// Usage: udp_pingpong [ROUNDS] [threads|processes]
// The two ends are two threads of one process by default; with "processes"
// they are two processes, as a TFTP client and server are, and every wake-up
// then also switches address spaces.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

    const bool bProcesses = argc > 2 && std::strcmp(argv[2], "processes") == 0;
    std::function<void()> serve = [&] {
        char block[516] = {0, 3};
        char ack[16];
        for (int i = 0; i < rounds; ++i) {
            send(server, block, sizeof block, 0);
            recv(server, ack, sizeof ack, 0);
        }
    };
    std::thread sender;
    pid_t child = -1;
    if (bProcesses) {
        child = fork();
        if (child == 0) {
            serve();
            _exit(0);
        }
    } else {
        sender = std::thread(serve);
    }
    char block[516];
    char ack[4] = {0, 4};
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        recv(client, block, sizeof block, 0);
        send(client, ack, sizeof ack, 0);
    }
    if (bProcesses) {
        waitpid(child, nullptr, 0);
    } else {
        sender.join();
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f %.2f\n", seconds * 1e6 / rounds, rounds * 512.0 / seconds / 1e6);
    return 0;
}
