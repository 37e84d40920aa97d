// The real program under conditions a lab bench does not give on its own: no
// right to read a file, no thread to be had, a lossy network, port 69 taken,
// and a flood of garbage and abandoned requests.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <thread>

#include "lang/resource_ids.h"
#include "tests/tftp/tftp_peer.h"

namespace {

namespace fs = std::filesystem;

constexpr int kReplyMs = 5000;

// A user that only the thread-limit test uses: task limits count every task
// of a user on the machine, and other tests run as nobody at the same time.
constexpr int kLimitedUser = 64123;

TEST(TftpFaults, unreadable_file_is_reported_with_permission_denied) {
    CTftpServer server;
    ASSERT_TRUE(RunAsUser(server.Program(), kNobodyUid));
    server.Put("secret.bin", "secret");
    server.Put("open.bin", "open");
    ASSERT_EQ(RunCommand("chmod 600 '" + server.Program().PathOf("secret.bin") + "'", nullptr), 0);
    ASSERT_TRUE(server.Start());
    std::string out = server.Program().Dir() + "fetched";
    int status = -1;
    std::string output = RunClient("tftp 127.0.0.1 -c get secret.bin '" + out + "'", &status);
    EXPECT_NE(output.find("Error code 0: Permission denied"), std::string::npos) << output;
    output = RunClient("atftp -g -r open.bin -l '" + out + "' 127.0.0.1", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(server.Program().ReadFile("fetched"), "open");
    auto log = server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_OPEN_FAILED, server.Program().PathOf("secret.bin"))), 1);
}

TEST(TftpFaults, request_without_a_thread_is_logged_and_the_listener_goes_on) {
    CTftpServer server;
    ASSERT_TRUE(RunAsUser(server.Program(), kLimitedUser));
    // Two blocks: a file of one block is done without a thread.
    const std::string content = MakeContent(600);
    server.Put("file.bin", content);
    ASSERT_TRUE(server.Start());
    const std::string pid = std::to_string(server.Program().Pid());
    const std::string asUser = AsUser(kLimitedUser);
    // Only a process of the same user may change the program's limits (root
    // here lacks CAP_SYS_RESOURCE). The one that lifts the limit again is
    // started first, as a task of that user that needs no new task later.
    rlimit tasks{};
    ASSERT_EQ(getrlimit(RLIMIT_NPROC, &tasks), 0);
    const std::string usual =
        tasks.rlim_cur == RLIM_INFINITY ? "unlimited" : std::to_string(tasks.rlim_cur);
    FILE* restorer = popen(
        (asUser + "sh -c 'read go; exec prlimit --pid " + pid + " --nproc=" + usual + ":'").c_str(),
        "w");
    ASSERT_NE(restorer, nullptr);
    // A limit of one task for a user that has many: every thread the program
    // starts from here on fails.
    std::string output;
    ASSERT_EQ(RunCommand(asUser + "prlimit --pid " + pid + " --nproc=1:", &output), 0) << output;
    // A transfer needs its thread once its requester has acknowledged DATA 1:
    // without one, the requester hears why and the line says so.
    const Bytes noThread = MakeError(0, std::strerror(EAGAIN));
    for (int i = 0; i < 3; ++i) {
        CTftpPeer refused;
        ASSERT_TRUE(refused.Send(MakeRequest(1, "file.bin")));
        Bytes datagram;
        uint16_t port = 0;
        ASSERT_TRUE(refused.Receive(&datagram, &port, kReplyMs)) << "request " << i;
        EXPECT_EQ(datagram, MakeData(1, content.substr(0, 512)));
        ASSERT_TRUE(refused.Send(MakeAck(1), port));
        ASSERT_TRUE(refused.Receive(&datagram, nullptr, kReplyMs)) << "request " << i;
        EXPECT_EQ(datagram, noThread) << "request " << i;
    }
    CTftpPeer peer;
    // The limit is lifted only once the listener has dealt with all three.
    int idleInRow = 0;
    for (int i = 0; i < 500 && idleInRow < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        idleInRow = ListenerIdle(server.Program().Pid()) ? idleInRow + 1 : 0;
    }
    EXPECT_EQ(idleInRow, 3) << "the listener never went idle";
    std::fputs("go\n", restorer);
    EXPECT_EQ(pclose(restorer), 0);
    ASSERT_TRUE(peer.Send(MakeRequest(1, "file.bin")));
    Bytes datagram;
    uint16_t port = 0;
    ASSERT_TRUE(peer.Receive(&datagram, &port, kReplyMs)) << "the listener stopped serving";
    EXPECT_EQ(datagram, MakeData(1, content.substr(0, 512)));
    ASSERT_TRUE(peer.Send(MakeAck(1), port));
    ASSERT_TRUE(peer.Receive(&datagram, &port, kReplyMs)) << "no thread after the limit";
    EXPECT_EQ(datagram, MakeData(2, content.substr(512)));
    ASSERT_TRUE(peer.Send(MakeAck(2), port));
    ASSERT_TRUE(server.WaitForTransfersToEnd());
    int exitCode = -1;
    auto log = server.StopAndReadLog(&exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(peer.HasPending()) << "something came after the last ACK";
    EXPECT_EQ(CountOf(log, LogText(IDS_CONNECT_FAILED, EAGAIN)), 3);
}

// Drops and duplicates datagrams on this network's loopback. The kernel here
// has no netem, so nftables does it, on the way in: a drop on the way out
// would fail the sender's call instead of losing the datagram. The option
// exchange (OACK, ACK 0) is spared: when ACK 0 goes missing the server sends
// its OACK again, as it should, but atftp aborts on a second OACK ("unexpected
// OACK"). The server's side of that loss is tested with a raw peer.
// Without `bDataOnly` the first exchange (DATA 1, ACK 1) is spared too: the
// server sends an unproven requester its first packet at most twice, on
// purpose (a forged request gets little more than it sent), and curl never
// repeats its ACK 1, so a loss of both rounds (one run in thirty at this
// rate) would end curl's fetch by design; the cycle tests cover that loss.
//
// `bDataOnly`: only DATA packets are lost (copies still of every kind). atftp
// 0.8's windowed client sends one ACK of its last block in order when a gap
// opens and, on its own time-out, repeats its last ACK of a whole window
// instead: when that one ACK is lost, it ignores every block the server may
// still send (they lie before what it has), while the block it waits for lies
// past the window, since the server never heard that it has the ones before.
// Seen twice in a few dozen runs; no server can mend it.
bool MakeLoopbackLossy(bool bDataOnly = false) {
    return RunCommand(
               std::string("nft -f - <<'EOF'\n"
                           "table netdev lossy {\n"
                           "  chain in { type filter hook ingress device lo priority 0;\n"
                           "    meta l4proto udp @th,64,16 6 accept\n"
                           "    meta l4proto udp @th,64,32 0x00040000 accept\n") +
                   (bDataOnly ? "    meta l4proto udp @th,64,16 3 numgen random mod 10 == 0 drop\n"
                              : "    meta l4proto udp @th,64,32 0x00030001 accept\n"
                                "    meta l4proto udp @th,64,32 0x00040001 accept\n"
                                "    meta l4proto udp numgen random mod 10 == 0 drop\n") +
                   "    meta l4proto udp numgen random mod 20 == 0 dup to lo\n"
                   "  }\n"
                   "}\n"
                   "EOF",
               nullptr) == 0;
}

// A real client's command and the file it writes in the program's folder.
struct CLossyClient {
    std::string out;
    std::string command;
};

// Runs the clients side by side (each loss costs a client a second), then
// expects every one to have fetched `content` whole and the program to stop
// cleanly.
void ExpectClientsFetchSideBySide(CTftpServer& server, std::span<const CLossyClient> clients,
                                  const std::string& content) {
    std::vector<std::thread> fetches;
    std::vector<std::string> outputs(clients.size());
    for (std::size_t i = 0; i < clients.size(); ++i) {
        fetches.emplace_back(
            [&, i] { outputs[i] = RunClient(clients[i].command, nullptr, 240000); });
    }
    for (std::thread& fetch : fetches) {
        fetch.join();
    }
    bool bAllWhole = true;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        bool bWhole = server.Program().ReadFile(clients[i].out) == content;
        bAllWhole = bAllWhole && bWhole;
        EXPECT_TRUE(bWhole) << clients[i].command << " gave something else: " << outputs[i];
    }
    EXPECT_EQ(server.Program().Stop(), 0);
    if (!bAllWhole) {
        // How each transfer ended, as the server saw it.
        ADD_FAILURE() << "the server's log:\n" << server.Program().ReadLog();
    }
}

TEST(TftpFaults, real_clients_complete_byte_for_byte_over_a_lossy_network) {
    CTftpServer server;
    const std::string content = MakeContent(8 * 512 + 77, 3);
    server.Put("lossy.bin", content);
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(MakeLoopbackLossy());
    const std::string dir = server.Program().Dir();
    const CLossyClient clients[] = {
        {"hpa",
         "printf 'mode octet\\nrexmt 1\\nget lossy.bin %s\\n' '" + dir + "hpa' | tftp 127.0.0.1"},
        {"atftp", "atftp --tftp-timeout 1 -g -r lossy.bin -l '" + dir + "atftp' 127.0.0.1"},
        {"curl", "curl -sS -o '" + dir + "curl' tftp://127.0.0.1/lossy.bin"},
    };
    ExpectClientsFetchSideBySide(server, clients, content);
}

TEST(TftpFaults, windowed_fetches_complete_byte_for_byte_over_a_lossy_network) {
    CTftpServer server;
    server.SwitchOptionsOn();
    const std::string content = MakeContent(150 * 1024 + 77, 4);
    server.Put("lossy.bin", content);
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(MakeLoopbackLossy(true));
    const std::string dir = server.Program().Dir();
    const CLossyClient clients[] = {
        {"atftp16",
         "atftp --tftp-timeout 1 --option 'blksize 1428' --option 'windowsize 16' "
         "--option 'tsize 0' --option 'timeout 1' -g -r lossy.bin -l '" +
             dir + "atftp16' 127.0.0.1"},
        {"atftp4",
         "atftp --tftp-timeout 1 --option 'blksize 512' --option 'windowsize 4' "
         "--option 'timeout 1' -g -r lossy.bin -l '" +
             dir + "atftp4' 127.0.0.1"},
        {"busybox", "busybox tftp -g -b 1468 -r lossy.bin -l '" + dir + "busybox' 127.0.0.1"},
    };
    ExpectClientsFetchSideBySide(server, clients, content);
}

struct CUsage {
    int threads = 0;
    int descriptors = 0;
    long rssKb = 0;
    std::string what;  // thread names and descriptor targets, for a failure message
};

CUsage UsageOf(pid_t pid) {
    CUsage usage;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            usage.rssKb = std::stol(line.substr(6));
        }
    }
    // Qt's thread pool keeps idle threads (each with an eventfd) for half a
    // minute of its own accord; they are not the program's to account for.
    for (const auto& entry : fs::directory_iterator(proc + "/fd")) {
        std::error_code ignored;
        std::string target = fs::read_symlink(entry.path(), ignored).string();
        usage.what += " fd " + target;
        usage.descriptors += target == "anon_inode:[eventfd]" ? 0 : 1;
    }
    for (const auto& entry : fs::directory_iterator(proc + "/task")) {
        std::string name;
        std::getline(std::ifstream(entry.path() / "comm"), name);
        usage.what += " thread " + name;
        usage.threads += name == "Thread (pooled)" ? 0 : 1;
    }
    return usage;
}

// An ordinary fetch of `name` by tftp-hpa; true when the bytes match.
bool FetchMatches(CTftpServer& server, const std::string& name, const std::string& content) {
    const std::string out = server.Program().Dir() + "fetched";
    std::remove(out.c_str());
    RunClient(
        "printf 'mode octet\\nrexmt 1\\nget %s %s\\n' " + name + " '" + out + "' | tftp 127.0.0.1",
        nullptr);
    return server.Program().ReadFile("fetched") == content;
}

// Waits until the program's threads and descriptors are back to `reference`
// and, when `memoryLimitKb` is set, its resident memory is below it; returns
// the usage seen last.
CUsage WaitForUsageBack(pid_t pid, const CUsage& reference, long memoryLimitKb = 0) {
    CUsage now;
    // Abandoned transfers give up by the bound on their waits; the program
    // trims its memory once the port has been quiet for a moment.
    for (int i = 0; i < 300; ++i) {
        now = UsageOf(pid);
        if (now.threads <= reference.threads && now.descriptors <= reference.descriptors &&
            (memoryLimitKb == 0 || now.rssKb < memoryLimitKb)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return now;
}

TEST(TftpFaults, flood_of_garbage_and_abandoned_requests_leaves_nothing_behind) {
    CTftpServer server;
    const std::string content = MakeContent(20 * 512 + 5, 9);
    server.Put("ordinary.bin", content);
    ASSERT_TRUE(server.Start());
    const pid_t pid = server.Program().Pid();
    ASSERT_TRUE(FetchMatches(server, "ordinary.bin", content));
    // The fetch's transfer thread may still be closing its file and socket.
    ASSERT_TRUE(server.WaitForTransfersToEnd());
    const CUsage atStart = UsageOf(pid);

    // 20,000 datagrams in two halves: every tenth a read request from a
    // requester that never acknowledges (its DATA waits unread), the rest
    // random bytes of random length, from a few hundred source ports of one
    // device, while an ordinary client on another device keeps fetching.
    std::mt19937 random(42);
    std::vector<std::unique_ptr<CTftpPeer>> peers;
    for (int i = 0; i < 200; ++i) {
        peers.push_back(std::make_unique<CTftpPeer>("127.0.0.2"));
    }
    auto flood = [&](int count) {
        std::atomic<bool> flooding{true};
        std::atomic<int> served{0};
        std::atomic<int> failed{0};
        std::thread ordinary([&] {
            while (flooding) {
                (FetchMatches(server, "ordinary.bin", content) ? served : failed)++;
            }
        });
        for (int i = 0; i < count; ++i) {
            const CTftpPeer& peer = *peers[static_cast<std::size_t>(i) % peers.size()];
            Bytes datagram;
            if (i % 10 == 0) {
                datagram = MakeRequest(1, "ordinary.bin");
            } else {
                datagram.resize(random() % 517);
                for (uint8_t& byte : datagram) {
                    byte = static_cast<uint8_t>(random());
                }
            }
            peer.Send(datagram);
            if (i % 1000 == 999) {
                // Paced like a busy network, not like a loop on loopback.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        flooding = false;
        ordinary.join();
        EXPECT_GT(served, 0) << "no ordinary fetch completed during the flood";
        EXPECT_EQ(failed, 0) << "ordinary fetches failed during the flood";
    };

    // The first half brings the allocator's caches to their working size;
    // the second must then leave the program where the first left it: memory
    // that grew with every flood would be a leak.
    flood(10000);
    const CUsage afterFirst = WaitForUsageBack(pid, atStart);
    EXPECT_EQ(afterFirst.threads, atStart.threads) << atStart.what << "\n" << afterFirst.what;
    EXPECT_EQ(afterFirst.descriptors, atStart.descriptors) << atStart.what << "\n"
                                                           << afterFirst.what;

    flood(10000);
#ifdef __SANITIZE_ADDRESS__
    // Under AddressSanitizer freed memory waits in its quarantine, and
    // LeakSanitizer looks for leaks as the program ends instead.
    constexpr bool kMemoryTells = false;
#else
    constexpr bool kMemoryTells = true;
#endif
    const long memoryLimitKb = kMemoryTells ? afterFirst.rssKb + 4 * 1024 : 0;
    const CUsage afterSecond = WaitForUsageBack(pid, atStart, memoryLimitKb);
    EXPECT_EQ(afterSecond.threads, atStart.threads) << atStart.what << "\n" << afterSecond.what;
    EXPECT_EQ(afterSecond.descriptors, atStart.descriptors) << atStart.what << "\n"
                                                            << afterSecond.what;
    if (kMemoryTells) {
        EXPECT_LT(afterSecond.rssKb, memoryLimitKb)
            << "memory grew from " << afterFirst.rssKb << " kB after the first half ("
            << atStart.rssKb << " kB at start)";
    }
    EXPECT_TRUE(FetchMatches(server, "ordinary.bin", content));
    EXPECT_EQ(server.Program().Stop(), 0);
}

}  // namespace
