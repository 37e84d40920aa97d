// IPv6, switched on by the user: real clients over ::1 fetch and put byte for
// byte, a flood from one /64 leaves a real IPv6 and a real IPv4 client their
// transfers, and with the switch off nothing listens on IPv6 at all.
// tftp-hpa's client speaks IPv6 (-6) and curl does; busybox's tftp (1.35)
// and atftp (0.8) in Debian take IPv4 hosts only here and are not used.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/support/lang_strings.h"
#include "tests/tftp/tftp_peer.h"
#include "tests/tftp/upload_server.h"

namespace {

// The UDP sockets listening on port 69, as `ss` lists them.
std::string Port69Listeners() {
    int status = 0;
    return RunClient("ss -Hnuln 'sport = :69'", &status, 10000);
}

bool ListensOnIpv6(const std::string& listeners) {
    return listeners.find("[::]:69") != std::string::npos;
}

// Waits up to 5 s for `ss` to show the IPv6 port.
bool WaitForIpv6Port() {
    for (int i = 0; i < 100; ++i) {
        if (ListensOnIpv6(Port69Listeners())) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class TftpIpv6 : public testing::Test {
  protected:
    // tftp-hpa's client resolves IPv6 hosts only where the system has an
    // IPv6 address besides ::1 (getaddrinfo's AI_ADDRCONFIG): fd00::1 on
    // this namespace's loopback, which the tests fetch from too.
    void SetUp() override {
        int status = 0;
        std::string output = RunClient("ip -6 addr add fd00::1/128 dev lo", &status);
        ASSERT_EQ(status, 0) << output;
    }
    // Starts the server with `ini` as its lanfeed.ini, serving its own
    // folder beside the program's.
    void StartWith(const std::string& ini) {
        m_server.Put("lanfeed.ini", m_server.WithFolder(ini));
        ASSERT_TRUE(m_server.Start()) << "port 69 never opened";
    }
    std::string Fetched(const std::string& name) {
        return m_server.Program().ReadFile("fetched/" + name);
    }
    std::string Out(const std::string& name) const { return m_outDir + name; }

    void FloodWhileRealClientsFetch(const char* route,
                                    const std::function<std::string(int)>& addressOf);

    CUploadServer m_server;
    const std::string m_outDir = m_server.Program().Dir() + "fetched/";
};

TEST_F(TftpIpv6, switched_off_nothing_listens_on_ipv6_and_ipv4_serves_as_before) {
    const std::string content = MakeContent(70000, 3);
    m_server.PutServed("off.bin", content);
    StartWith("[tftp]\noptions=1\n");
    const std::string listeners = Port69Listeners();
    EXPECT_NE(listeners.find("0.0.0.0:69"), std::string::npos) << listeners;
    EXPECT_FALSE(ListensOnIpv6(listeners)) << listeners;
    int status = 0;
    RunClient("mkdir -p " + Quote(m_outDir), &status);
    std::string output =
        RunClient("curl -sS -o " + Quote(Out("v4.bin")) + " tftp://127.0.0.1/off.bin", &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(Fetched("v4.bin"), content);
    output = RunClient(
        "curl -sS --max-time 5 -o " + Quote(Out("v6.bin")) + " 'tftp://[::1]/off.bin'", &status);
    EXPECT_NE(status, 0) << "fetched over IPv6 with the switch off";
}

// Every client and size: fetches with and without options, puts with
// uploads on; the log names the requester by its IPv6 address.
TEST_F(TftpIpv6, real_clients_fetch_and_put_over_ipv6_byte_for_byte) {
    const std::string small = MakeContent(1000, 5);
    const std::string large = MakeContent(3 * 1024 * 1024 + 17, 6);
    m_server.PutServed("small.bin", small);
    m_server.PutServed("large.bin", large);
    m_server.PutServed("exact.bin", MakeContent(512 * 40, 7));
    StartWith("[tftp]\nipv6=1\noptions=1\nuploads=1\n");
    ASSERT_TRUE(WaitForIpv6Port()) << Port69Listeners();
    int status = 0;
    RunClient("mkdir -p " + Quote(m_outDir), &status);
    const std::string put = MakeContent(200000, 8);
    m_server.Program().WriteFile("to_put.bin", put);
    const std::string local = m_server.Program().PathOf("to_put.bin");

    struct CCase {
        const char* what;
        std::string command;
        std::string file;  // where the bytes end up
        std::string expected;
        bool bInServed;  // the file is in the served folder (an upload)

        std::string Read(CUploadServer& server) const {
            return bInServed ? server.ReadServed(file) : server.Program().ReadFile(file);
        }
    } cases[] = {
        {"curl, no options",
         "curl -sS --tftp-no-options -o " + Quote(Out("c1.bin")) + " 'tftp://[::1]/small.bin'",
         "fetched/c1.bin", small, false},
        {"curl, blksize 1468 and tsize",
         "curl -sS --tftp-blksize 1468 -o " + Quote(Out("c2.bin")) + " 'tftp://[::1]/large.bin'",
         "fetched/c2.bin", large, false},
        {"curl, a whole number of blocks",
         "curl -sS -o " + Quote(Out("c3.bin")) + " 'tftp://[::1]/exact.bin'", "fetched/c3.bin",
         MakeContent(512 * 40, 7), false},
        {"tftp-hpa -6", "tftp -6 ::1 -m octet -c get large.bin " + Quote(Out("h1.bin")),
         "fetched/h1.bin", large, false},
        {"tftp-hpa -6 from fd00::1, under one block",
         "tftp -6 fd00::1 -m octet -c get small.bin " + Quote(Out("h2.bin")), "fetched/h2.bin",
         small, false},
        {"curl put", "curl -sS -T " + Quote(local) + " 'tftp://[::1]/up_curl.bin'", "up_curl.bin",
         put, true},
        {"tftp-hpa -6 put", "tftp -6 ::1 -m octet -c put " + Quote(local) + " up_hpa.bin",
         "up_hpa.bin", put, true},
    };
    for (const CCase& test : cases) {
        std::string output = RunClient(test.command, &status);
        EXPECT_EQ(status, 0) << test.what << ": " << output;
        ASSERT_TRUE(m_server.WaitForTransfersToEnd()) << test.what;
        EXPECT_TRUE(test.Read(m_server) == test.expected) << test.what;
    }
    std::vector<std::string> log = m_server.StopAndReadLog();
    EXPECT_GE(CountOf(log, LogText(IDS_REQUEST_TAKEN, "::1")), 4);
    EXPECT_GE(CountOf(log, LogText(IDS_REQUEST_TAKEN, "fd00::1")), 1);
    int uploadLines = 0;
    for (const std::string& line : log) {
        uploadLines += line.rfind("Upload request from ::1 for ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(line.find("::ffff:"), std::string::npos) << line;
    }
    if (LibraryString(IDS_UPLOAD_REQUEST).has_value()) {
        EXPECT_GE(uploadLines, 2);
    }
}

// A link of its own in this namespace: a veth pair, fe80::1 on `near` (the
// program's end) and fe80::2 on `far` (the device's end), and no other
// addresses, so that fe80::2 is what the device sends from.
bool AddLink(const std::string& near, const std::string& far) {
    int status = 0;
    std::string command = "ip link add " + near + " type veth peer name " + far;
    for (const std::string& end : {near, far}) {
        command += " && ip link set " + end + " addrgenmode none && ip link set " + end + " up";
    }
    command += " && ip -6 addr add fe80::1/64 dev " + near +
               " nodad && ip -6 addr add fe80::2/64 dev " + far + " nodad";
    RunClient(command, &status);
    return status == 0;
}

// Two devices with the same link-local address on two links fetch at once:
// each is answered on its own link, byte for byte, and the log names each
// with its zone as RFC 4007 writes it, the interface the program heard it on
// ("fe80::2%lfa").
TEST_F(TftpIpv6, link_local_devices_are_answered_on_their_own_link_and_logged_with_their_zone) {
    ASSERT_TRUE(AddLink("lfa", "lfb"));
    ASSERT_TRUE(AddLink("lfc", "lfd"));
    const std::string large = MakeContent(2 * 1024 * 1024 + 5, 12);
    m_server.PutServed("large.bin", large);
    StartWith("[tftp]\nipv6=1\noptions=1\n");
    ASSERT_TRUE(WaitForIpv6Port()) << Port69Listeners();
    int status = 0;
    RunClient("mkdir -p " + Quote(m_outDir), &status);
    // curl on the link lfa-lfb, tftp-hpa on lfc-lfd, both from fe80::2.
    const std::string output = RunClient(
        "curl -sS --tftp-blksize 1468 -o " + Quote(Out("ll_curl.bin")) +
            " 'tftp://[fe80::1%25lfb]/large.bin' & tftp -6 fe80::1%lfd -m octet -c get large.bin " +
            Quote(Out("ll_hpa.bin")) + "; hpa=$?; wait $! && exit $hpa",
        &status);
    EXPECT_EQ(status, 0) << output;
    ASSERT_TRUE(m_server.WaitForTransfersToEnd());
    EXPECT_TRUE(Fetched("ll_curl.bin") == large) << "curl over lfa-lfb";
    EXPECT_TRUE(Fetched("ll_hpa.bin") == large) << "tftp-hpa over lfc-lfd";
    std::vector<std::string> log = m_server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_REQUEST_TAKEN, "fe80::2%lfa")), 1);
    EXPECT_EQ(CountOf(log, LogText(IDS_REQUEST_TAKEN, "fe80::2%lfc")), 1);
    EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, m_server.ServedPath("large.bin"))), 2);
}

// A /64 of its own on loopback: every address in it is this machine's.
bool AddLocalPrefix(const char* prefix) {
    int status = 0;
    RunClient(std::string("ip -6 route add local ") + prefix + " dev lo", &status);
    return status == 0;
}

// Flooders on 256 addresses, the n-th (1 .. 256) named by `addressOf`, each
// throwing read requests at [::1]:69 and never reading what comes back,
// until told to stop.
class CIpv6Flood {
  public:
    CIpv6Flood(const std::string& file, const std::function<std::string(int)>& addressOf) {
        const std::string text = std::string("\0\1", 2) + file + '\0' + "octet" + '\0';
        const std::vector<uint8_t> request(text.begin(), text.end());
        for (int n = 1; n <= 256; ++n) {
            int sock = socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            int on = 1;
            setsockopt(sock, SOL_IP, IP_FREEBIND, &on, sizeof on);
            sockaddr_in6 local{};
            local.sin6_family = AF_INET6;
            inet_pton(AF_INET6, addressOf(n).c_str(), &local.sin6_addr);
            if (bind(sock, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) {
                m_socks.push_back(sock);
            } else {
                close(sock);
            }
        }
        m_thread = std::thread([this, request] {
            sockaddr_in6 server{};
            server.sin6_family = AF_INET6;
            server.sin6_addr = in6addr_loopback;
            server.sin6_port = htons(69);
            while (!m_bStop) {
                for (int sock : m_socks) {
                    if (sendto(sock, request.data(), request.size(), 0,
                               reinterpret_cast<sockaddr*>(&server), sizeof server) > 0) {
                        ++m_sent;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~CIpv6Flood() {
        m_bStop = true;
        m_thread.join();
        for (int sock : m_socks) {
            close(sock);
        }
    }
    std::size_t Sockets() const { return m_socks.size(); }
    long Sent() const { return m_sent; }

  private:
    std::vector<int> m_socks;
    std::atomic<bool> m_bStop{false};
    std::atomic<long> m_sent{0};
    std::thread m_thread;
};

// While 256 flooders on the addresses `addressOf` names (all within
// `route`, given to this namespace's loopback) throw read requests, a real
// IPv6 client (tftp-hpa over ::1) and a real IPv4 client (curl) each fetch
// a 2 MiB file whole.
void TftpIpv6::FloodWhileRealClientsFetch(const char* route,
                                          const std::function<std::string(int)>& addressOf) {
    ASSERT_TRUE(AddLocalPrefix(route));
    const std::string content = MakeContent(2 * 1024 * 1024, 9);
    m_server.PutServed("boot.bin", content);
    StartWith("[tftp]\nipv6=1\n");
    ASSERT_TRUE(WaitForIpv6Port());
    int status = 0;
    RunClient("mkdir -p " + Quote(m_outDir), &status);
    {
        CIpv6Flood flood("boot.bin", addressOf);
        ASSERT_EQ(flood.Sockets(), 256u);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::string six;
        std::string four;
        int sixStatus = -1;
        int fourStatus = -1;
        std::thread sixClient([&] {
            six = RunClient("tftp -6 ::1 -m octet -c get boot.bin " + Quote(Out("six.bin")),
                            &sixStatus);
        });
        std::thread fourClient([&] {
            four = RunClient("curl -sS -o " + Quote(Out("four.bin")) + " tftp://127.0.0.1/boot.bin",
                             &fourStatus);
        });
        sixClient.join();
        fourClient.join();
        EXPECT_EQ(sixStatus, 0) << six;
        EXPECT_EQ(fourStatus, 0) << four;
        EXPECT_GT(flood.Sent(), 10000) << "the flood barely ran";
    }
    EXPECT_TRUE(Fetched("six.bin") == content) << "IPv6 client";
    EXPECT_TRUE(Fetched("four.bin") == content) << "IPv4 client";
}

// One /64: the cap per /64 holds the flood to half the pending places.
TEST_F(TftpIpv6, a_flood_from_one_slash_64_leaves_real_ipv6_and_ipv4_clients_their_fetches) {
    FloodWhileRealClientsFetch("fd00:0:0:1::/64",
                               [](int n) { return "fd00:0:0:1::" + std::to_string(n); });
}

// 256 /64s, one address in each: no cap per prefix binds, and the share per
// address and the oldest-first giving up of pending places must do it.
TEST_F(TftpIpv6, a_flood_from_256_slash_64s_leaves_real_ipv6_and_ipv4_clients_their_fetches) {
    FloodWhileRealClientsFetch("fd00:0:1::/48", [](int n) {
        char text[40];
        std::snprintf(text, sizeof text, "fd00:0:1:%x::1", n);
        return std::string(text);
    });
}

}  // namespace
