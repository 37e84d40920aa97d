// Type-0 requests answered per second on loopback, by the real program (which
// logs a line for each) and by a bare 20-byte echo on the same loopback, from
// one and from eight lock-step senders. Runs are paired (ours, echo, ours,
// echo ...) and medians compared; the ratio is lanfeed's answers over the
// echo's. The program runs twice: on the offscreen platform, then with its
// window shown on an X server of the bench's own (Xvfb, when installed), where
// a service that waited for the user-interface thread would pay for the X
// round trips too. For steadier figures run it pinned:
//   taskset -c 0 build/bench/notify_bench [--offscreen-only]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_network.h"
#include "tests/support/program_under_test.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kNotifyPort = 9978;
constexpr uint16_t kEchoPort = 9979;
constexpr int kRounds = 5;
constexpr auto kRunTime = std::chrono::milliseconds(1000);

int OpenLoopbackSocket(uint16_t port) {
    int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return sock;
}

// The rival: answers every 20-byte datagram with 20 bytes, nothing else.
class CEchoServer {
  public:
    CEchoServer() : m_sock(OpenLoopbackSocket(kEchoPort)), m_thread([this] { Serve(); }) {}
    ~CEchoServer() {
        m_bStop = true;
        m_thread.join();
        close(m_sock);
    }

  private:
    void Serve() {
        uint8_t buffer[20];
        while (!m_bStop) {
            pollfd readable{m_sock, POLLIN, 0};
            if (poll(&readable, 1, 100) != 1) {
                continue;
            }
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            ssize_t length = recvfrom(m_sock, buffer, sizeof buffer, 0,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (length == 20) {
                std::memset(buffer, 0, sizeof buffer);
                sendto(m_sock, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from),
                       fromLength);
            }
        }
    }

    int m_sock;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};

struct RunResult {
    double requestsPerSecond = 0;
    long answered = 0;
    long lost = 0;
};

// `senders` threads each send a type-0 request and wait for its answer, over
// and over, for kRunTime.
RunResult Run(uint16_t port, int senders) {
    std::atomic<long> answered{0};
    std::atomic<long> lost{0};
    std::vector<std::thread> threads;
    Clock::time_point start = Clock::now();
    Clock::time_point deadline = start + kRunTime;
    for (int i = 0; i < senders; ++i) {
        threads.emplace_back([&] {
            int sock = OpenLoopbackSocket(0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(port);
            uint8_t request[20] = {'M', 'V', 'R', 'T'};
            uint8_t answer[64];
            long mine = 0;
            while (Clock::now() < deadline) {
                sendto(sock, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to),
                       sizeof to);
                pollfd readable{sock, POLLIN, 0};
                if (poll(&readable, 1, 1000) != 1) {
                    ++lost;
                    continue;
                }
                if (recv(sock, answer, sizeof answer, 0) == 20) {
                    ++mine;
                }
            }
            answered += mine;
            close(sock);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return {static_cast<double>(answered) / seconds, answered, lost};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long CountLines(const std::string& text) {
    return static_cast<long>(std::count(text.begin(), text.end(), '\n'));
}

// An X server of the bench's own, started inside its private network (whose
// abstract sockets are its own), on a display number it picks itself.
class CXvfb {
  public:
    CXvfb() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        // The bench's own end is not handed down.
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string displayFd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",    "-displayfd", displayFd.c_str(), "-nolisten", "tcp",
                              "-screen", "0",          "1280x1024x24",    nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        m_pipe = fds[0];
        if (m_pid > 0) {
            // The display number and a newline, once the server accepts
            // clients; they may come in two writes, and the pipe stays open
            // until the server ends (it fails on a write to a closed pipe).
            std::string text;
            while (text.find('\n') == std::string::npos) {
                pollfd readable{m_pipe, POLLIN, 0};
                char chunk[16];
                ssize_t got = 0;
                if (poll(&readable, 1, 20000) != 1 ||
                    (got = read(m_pipe, chunk, sizeof chunk)) <= 0) {
                    break;
                }
                text.append(chunk, static_cast<std::size_t>(got));
            }
            if (text.find('\n') != std::string::npos) {
                m_display = ":" + std::to_string(std::atoi(text.c_str()));
            }
        }
    }
    ~CXvfb() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_pipe);
    }
    CXvfb(const CXvfb&) = delete;
    CXvfb& operator=(const CXvfb&) = delete;

    // Empty when the server did not start.
    const std::string& Display() const { return m_display; }

  private:
    pid_t m_pid = -1;
    int m_pipe = -1;
    std::string m_display;
};

// Starts the program with `env`, then prints one row per count of senders.
bool Measure(const char* title, const std::map<std::string, std::string>& env) {
    CProgramUnderTest program;
    program.WriteFile("imgfile.bin", "image");
    if (!program.Start({}, env) || !WaitForUdpPort(kNotifyPort, 30000)) {
        std::fprintf(stderr, "%s: the program did not bind port 9978; it said:\n%s\n", title,
                     program.ReadFile("stderr.txt").c_str());
        return false;
    }
    CEchoServer echo;

    std::printf(
        "\n%s: type-0 requests answered per second on loopback, %d paired runs of %lld ms\n", title,
        kRounds, static_cast<long long>(kRunTime.count()));
    std::printf("%-8s %14s %14s %8s %10s\n", "senders", "lanfeed/s", "bare echo/s", "ratio",
                "lost");
    long answeredByProgram = 0;
    for (int senders : {1, 8}) {
        std::vector<double> ours;
        std::vector<double> rival;
        long lost = 0;
        for (int round = 0; round < kRounds; ++round) {
            RunResult result = Run(kNotifyPort, senders);
            ours.push_back(result.requestsPerSecond);
            answeredByProgram += result.answered;
            lost += result.lost;
            rival.push_back(Run(kEchoPort, senders).requestsPerSecond);
        }
        double oursMedian = Median(ours);
        double rivalMedian = Median(rival);
        std::printf("%-8d %14.0f %14.0f %8.3f %10ld\n", senders, oursMedian, rivalMedian,
                    oursMedian / rivalMedian, lost);
    }

    int exitCode = program.Stop();
    std::printf("requests answered by lanfeed: %ld; log lines written: %ld; exit code %d\n",
                answeredByProgram, CountLines(program.ReadLog()), exitCode);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool bOffscreenOnly = argc > 1 && std::strcmp(argv[1], "--offscreen-only") == 0;
    std::string why;
    if (!EnterPrivateNetwork(&why)) {
        std::fprintf(stderr, "no private network: %s\n", why.c_str());
        return 1;
    }
    std::ifstream loadAverage("/proc/loadavg");
    std::string load;
    std::getline(loadAverage, load);
    std::printf("load average at start: %s (figures swing with other work on the machine)\n",
                load.c_str());
    if (!Measure("offscreen platform", {})) {
        return 1;
    }
    if (bOffscreenOnly) {
        return 0;
    }
    CXvfb xvfb;
    if (xvfb.Display().empty()) {
        std::printf("\nwindow on Xvfb: not measured, Xvfb did not start (is it installed?)\n");
        return 0;
    }
    return Measure(("window shown on Xvfb " + xvfb.Display()).c_str(),
                   {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", xvfb.Display()}})
               ? 0
               : 1;
}
