// One device port, many requests: a request that changes its mind while its
// first answer waits, the same request repeated, the next request of a client
// session right after a transfer's end, requests forged from a device's own
// address, and a lost DATA 1 of an upload. Every client must get the bytes
// of what it asked for last, without waiting for a retry of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/support/lang_strings.h"
#include "tests/tftp/tftp_peer.h"
#include "tests/tftp/upload_server.h"

namespace {

using CClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr uint16_t kData = 3;
constexpr uint16_t kOack = 6;

uint16_t Word(const Bytes& packet, std::size_t at) {
    return static_cast<uint16_t>(packet[at] << 8 | packet[at + 1]);
}

// The value of option `name` in an OACK, or "".
std::string OptionValue(const Bytes& oack, const std::string& name) {
    std::vector<std::string> fields;
    std::string field;
    for (std::size_t i = 2; i < oack.size(); ++i) {
        if (oack[i] == 0) {
            fields.push_back(field);
            field.clear();
        } else {
            field += static_cast<char>(oack[i]);
        }
    }
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i] == name) {
            return fields[i + 1];
        }
    }
    return "";
}

// What a lock-step fetch got: the bytes in order, whether the short last
// block came, and how many times the device had to ask again.
struct CFetched {
    std::string bytes;
    bool bComplete = false;
    int retries = 0;
};

// Fetches in lock step from `answer` (the first answer to the request) on,
// acknowledging whatever transfer answered last, as a simple client does:
// the first DATA 1 or OACK that arrives is taken as the answer.
CFetched FetchFrom(CRawDevice& device, Bytes answer) {
    CFetched fetched;
    std::size_t blockSize = 512;
    uint16_t expected = 1;
    for (;;) {
        if (answer.size() < 4) {
            return fetched;  // nothing came
        }
        const uint16_t opcode = Word(answer, 0);
        const uint16_t block = Word(answer, 2);
        if (opcode == kOack && expected == 1) {
            const std::string size = OptionValue(answer, "blksize");
            if (!size.empty()) {
                blockSize = std::stoul(size);
            }
            device.Send(MakeAck(0));
        } else if (opcode == kData && block == expected) {
            fetched.bytes.append(answer.begin() + 4, answer.end());
            device.Send(MakeAck(block));
            if (answer.size() - 4 < blockSize) {
                fetched.bComplete = true;
                return fetched;
            }
            ++expected;
        } else if (opcode == kData) {
            device.Send(MakeAck(block));
        } else {
            return fetched;  // an ERROR
        }
        answer = device.Next();
    }
}

// Sends `request` to port 69 and fetches, asking again after `retryMs`
// without an answer, as tftp-hpa's client does.
CFetched FetchWithRetries(CRawDevice& device, const Bytes& request, int retryMs) {
    int retries = 0;
    for (;;) {
        device.SendToPort69(request);
        Bytes answer = device.Next(retryMs);
        if (!answer.empty()) {
            CFetched fetched = FetchFrom(device, answer);
            fetched.retries = retries;
            return fetched;
        }
        if (++retries > 3) {
            return {"", false, retries};
        }
    }
}

std::string FileA() {
    return MakeContent(1300, 1);
}
std::string FileB() {
    return MakeContent(900, 2);
}

class TftpSamePort : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartAsNobody(&m_server, kUploadsAndOptionsOn));
        m_server.PutServed("a.bin", FileA());
        m_server.PutServed("b.bin", FileB());
    }

    CUploadServer m_server;
};

TEST_F(TftpSamePort, each_request_from_one_port_gets_the_bytes_of_what_it_asked_for_last) {
    const Bytes requestA = MakeRequest(kRrq, "a.bin");
    const Bytes requestB = MakeRequest(kRrq, "b.bin");
    const Bytes requestA1024 = MakeRequest(kRrq, "a.bin", "octet", {{"blksize", "1024"}});
    const struct {
        const char* what;
        Bytes first;      // answered, the answer ignored
        Bytes second;     // 200 ms later, from the same port
        std::string got;  // what the fetch after the second must bring
        uint16_t firstAnswerOpcode;
    } cases[] = {
        {"a different name", requestA, requestB, FileB(), kData},
        {"options dropped", requestA1024, requestA, FileA(), kData},
        {"options added", requestA, requestA1024, FileA(), kOack},
        {"the same request repeated", requestA, requestA, FileA(), kData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRawDevice device;
        device.SendToPort69(c.first);
        ASSERT_FALSE(device.Next().empty()) << "the first request is answered";
        std::this_thread::sleep_for(milliseconds(200));
        device.SendToPort69(c.second);
        Bytes answer = device.Next();
        ASSERT_GE(answer.size(), 4U) << "the second request is answered at once";
        EXPECT_EQ(Word(answer, 0), c.firstAnswerOpcode);
        CFetched fetched = FetchFrom(device, answer);
        EXPECT_TRUE(fetched.bComplete);
        EXPECT_TRUE(fetched.bytes == c.got)
            << "the bytes of what was asked for last, not " << fetched.bytes.size();
        // Nothing of the first request follows: no resent DATA 1 or OACK.
        EXPECT_TRUE(device.Next(2500).empty());
    }
    EXPECT_TRUE(m_server.WaitForTransfersToEnd());
    auto log = m_server.StopAndReadLog();
    EXPECT_EQ(
        CountOf(log, FormatLibraryString(IDS_TRANSFER_DONE, m_server.ServedPath("b.bin").c_str())),
        1);
    EXPECT_EQ(
        CountOf(log, FormatLibraryString(IDS_TRANSFER_DONE, m_server.ServedPath("a.bin").c_str())),
        3)
        << "one line for each request served, none for those given up";
}

TEST_F(TftpSamePort, the_next_request_of_a_session_is_served_at_once_after_a_read_or_an_upload) {
    // A client session keeps its port: its next request follows the last
    // ACK at once, and must not need a retry of the client's own.
    const struct {
        const char* what;
        bool bUploadFirst;
        std::size_t windowSize;
    } cases[] = {
        {"after a read in lock step", false, 1},
        {"after a read with a window", false, 8},
        {"after an upload", true, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRawDevice device;
        if (c.bUploadFirst) {
            const std::string name = "up" + std::to_string(n++) + ".bin";
            ASSERT_EQ(device.Request(kWrq, name), MakeAck(0));
            device.Send(MakeData(1, "stored"));
            ASSERT_EQ(device.Next(), MakeAck(1));
        } else {
            Bytes request = c.windowSize > 1
                                ? MakeRequest(kRrq, "a.bin", "octet",
                                              {{"windowsize", std::to_string(c.windowSize)}})
                                : MakeRequest(kRrq, "a.bin");
            device.SendToPort69(request);
            ASSERT_TRUE(FetchFrom(device, device.Next()).bComplete);
        }
        device.SendToPort69(MakeRequest(kRrq, "b.bin"));
        Bytes answer = device.Next(1000);
        ASSERT_FALSE(answer.empty()) << "answered well within a client's retry";
        CFetched fetched = FetchFrom(device, answer);
        EXPECT_TRUE(fetched.bComplete);
        EXPECT_TRUE(fetched.bytes == FileB()) << fetched.bytes.size() << " bytes";
    }
}

TEST_F(TftpSamePort, requests_forged_from_a_device_address_do_not_keep_the_device_out) {
    // 64 requests "from" the device's address, each with the longest time-out
    // a request may ask for and never answered, then the device's own
    // request: it is served at once or at its first retry.
    std::vector<std::unique_ptr<CTftpPeer>> forgers;
    for (int i = 0; i < 64; ++i) {
        forgers.push_back(std::make_unique<CTftpPeer>("127.0.0.2"));
        forgers.back()->Send(MakeRequest(kRrq, "a.bin", "octet", {{"timeout", "255"}}));
    }
    CRawDevice device("127.0.0.2");
    const auto start = CClock::now();
    CFetched fetched = FetchWithRetries(device, MakeRequest(kRrq, "b.bin"), 5000);
    const auto took = std::chrono::duration_cast<milliseconds>(CClock::now() - start);
    EXPECT_TRUE(fetched.bComplete);
    EXPECT_TRUE(fetched.bytes == FileB());
    EXPECT_LE(fetched.retries, 1) << "served after " << took.count() << " ms";

    // And again while the forged requests are still young, right after them.
    for (auto& forger : forgers) {
        forger->Send(MakeRequest(kRrq, "b.bin", "octet", {{"timeout", "255"}}));
    }
    CRawDevice again("127.0.0.2");
    fetched = FetchWithRetries(again, MakeRequest(kRrq, "a.bin"), 5000);
    EXPECT_TRUE(fetched.bComplete);
    EXPECT_TRUE(fetched.bytes == FileA());
    EXPECT_LE(fetched.retries, 1);
}

TEST_F(TftpSamePort, three_puts_and_a_get_in_one_tftp_hpa_session_wait_for_nothing) {
    CTempDir local;
    std::string script = "mode octet\\n";
    for (int i = 1; i <= 3; ++i) {
        const std::string name = "put" + std::to_string(i) + ".bin";
        script += "put " + local.WriteFile(name, MakeContent(700 * i, 10 + i)) + " " + name + "\\n";
    }
    script += "get a.bin " + local.Path() + "got.bin\\nquit\\n";
    int status = -1;
    const auto start = CClock::now();
    std::string output = RunClient("printf '" + script + "' | tftp 127.0.0.1", &status);
    const auto took = std::chrono::duration_cast<milliseconds>(CClock::now() - start);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(m_server.ReadServed("put" + std::to_string(i) + ".bin") ==
                    MakeContent(700 * i, 10 + i));
    }
    EXPECT_TRUE(local.ReadFile("got.bin") == FileA());
    // tftp-hpa asks again only after 5 s: a session that needed a retry
    // takes that long at least.
    EXPECT_LT(took.count(), 4000) << output;
}

// Drops the first datagram on loopback that starts like DATA 1: on an
// upload, the device's first block.
void DropDataOneOnce() {
    ASSERT_EQ(RunCommand("nft -f - <<'EOF'\n"
                         "table netdev dataone {\n"
                         "  chain in { type filter hook ingress device lo priority 0;\n"
                         "    meta l4proto udp @th,64,32 0x00030001 limit rate 1/hour burst 1 "
                         "packets counter drop\n"
                         "  }\n"
                         "}\n"
                         "EOF",
                         nullptr),
              0);
}

int DataOneDrops() {
    std::string rules;
    RunCommand("nft list table netdev dataone", &rules);
    return rules.find("counter packets 1 ") != std::string::npos ? 1 : 0;
}

TEST_F(TftpSamePort, a_lost_data_1_costs_tftp_hpa_a_retry_and_not_the_file) {
    // tftp-hpa ignores a repeated ACK 0 and sends DATA 1 again only after
    // its own 5 s: the upload must still be listening then.
    ASSERT_NO_FATAL_FAILURE(DropDataOneOnce());
    CTempDir local;
    const std::string source = local.WriteFile("cfg.bin", MakeContent(1500, 21));
    int status = -1;
    std::string output =
        RunClient("tftp 127.0.0.1 -m octet -c put " + source + " cfg.bin", &status);
    EXPECT_EQ(DataOneDrops(), 1) << "DATA 1 was dropped once";
    EXPECT_EQ(output.find("imed out"), std::string::npos) << output;
    EXPECT_TRUE(m_server.ReadServed("cfg.bin") == MakeContent(1500, 21));
    EXPECT_TRUE(m_server.WaitForTransfersToEnd());
    auto log = m_server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_UPLOAD_DONE,
                                               m_server.ServedPath("cfg.bin").c_str(), "1500")),
              1);
}

TEST_F(TftpSamePort, a_lost_data_1_never_leaves_curl_a_file_without_its_first_block) {
    // curl announces the size; after a lost DATA 1 and the OACK sent again it
    // may go on with its second block under number 1. Whatever it does, a
    // file stored is the whole file, and curl hears of any failure.
    ASSERT_NO_FATAL_FAILURE(DropDataOneOnce());
    CTempDir local;
    const std::string content = MakeContent(1000, 22);
    const std::string source = local.WriteFile("cfg.bin", content);
    int status = -1;
    std::string output =
        RunClient("curl -sS -T " + Quote(source) + " tftp://127.0.0.1/cfg.bin", &status);
    EXPECT_EQ(DataOneDrops(), 1) << "DATA 1 was dropped once";
    const bool bStored = std::filesystem::exists(m_server.ServedPath("cfg.bin"));
    if (bStored) {
        EXPECT_TRUE(m_server.ReadServed("cfg.bin") == content);
    } else {
        EXPECT_NE(status, 0) << "curl is told the file was not stored: " << output;
    }
    EXPECT_TRUE(m_server.WaitForTransfersToEnd());
    EXPECT_TRUE(TempLeftovers(m_server.ServedDir()).empty());
    std::printf("curl after a lost DATA 1: %s (exit %d) %s\n", bStored ? "stored" : "refused",
                status, output.c_str());
}

}  // namespace
