// Floods of datagrams that get no transfer, from 256 addresses at 20,000 a
// second: read requests for a name that does not exist, datagrams longer
// than any TFTP packet, and ACKs sent to port 69. Meanwhile tftp-hpa fetches
// several files one after another: each comes whole (compared by hash) and
// at its first request, and the log grows by a few lines a second, whatever
// the flood sends, with the refusals counted in one line a second.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/support/lang_strings.h"
#include "tests/support/log_messages.h"
#include "tests/tftp/tftp_crowd.h"
#include "tests/tftp/tftp_peer.h"
#include "tftp/refusal_gate.h"

namespace {

using Clock = std::chrono::steady_clock;

// FNV-1a over `bytes`.
uint64_t HashOf(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : bytes) {
        hash = (hash ^ byte) * 1099511628211ull;
    }
    return hash;
}

// The numbers of `message` when it is string `id` of the language library
// filled with ints, else nothing.
std::optional<std::vector<long>> NumbersOf(uint32_t id, const std::string& message) {
    static std::map<uint32_t, std::string> formats;
    if (!formats.count(id)) {
        formats[id] = LibraryString(id).value_or("");
    }
    const std::string& format = formats[id];
    std::vector<long> numbers;
    std::size_t at = 0;
    std::size_t from = 0;
    while (true) {
        std::size_t conversion = format.find("%d", from);
        std::string literal = format.substr(
            from, conversion == std::string::npos ? std::string::npos : conversion - from);
        if (message.compare(at, literal.size(), literal) != 0) {
            return std::nullopt;
        }
        at += literal.size();
        if (conversion == std::string::npos) {
            return at == message.size() && !format.empty() ? std::optional(numbers) : std::nullopt;
        }
        std::size_t digits = at;
        while (digits < message.size() &&
               std::isdigit(static_cast<unsigned char>(message[digits]))) {
            ++digits;
        }
        if (digits == at) {
            return std::nullopt;
        }
        numbers.push_back(std::stol(message.substr(at, digits - at)));
        at = digits;
        from = conversion + 2;
    }
}

// What the counted lines of a log say.
struct CFolded {
    int lines = 0;
    long refusals = 0;  // refused without lines of their own
    long heldBack = 0;  // ERROR replies not sent
    long tooLong = 0;
};

CFolded FoldedOf(const std::vector<std::string>& messages) {
    CFolded folded;
    for (const std::string& message : messages) {
        if (auto numbers = NumbersOf(IDS_REFUSALS_FOLDED, message)) {
            folded.refusals += (*numbers)[0];
            folded.heldBack += (*numbers)[1];
        } else if (auto only = NumbersOf(IDS_TOO_LONG_COUNTED, message)) {
            folded.tooLong += (*only)[0];
        } else if (auto both = NumbersOf(IDS_REFUSALS_AND_TOO_LONG, message)) {
            folded.refusals += (*both)[0];
            folded.heldBack += (*both)[1];
            folded.tooLong += (*both)[2];
        } else {
            continue;
        }
        ++folded.lines;
    }
    return folded;
}

struct CRefusalFlood {
    const char* name;
    std::vector<uint8_t> datagram;  // empty: a read request for a missing name
};

void PrintTo(const CRefusalFlood& flood, std::ostream* out) {
    *out << flood.name;
}

class TftpRefusalFlood : public testing::TestWithParam<CRefusalFlood> {};

constexpr int kFiles = 6;
// tftp-hpa sends again after 5 s without an answer (its rexmt, set here to
// make it plain): a fetch that takes less never waited for a retry.
constexpr double kRetryIntervalSeconds = 5;

TEST_P(TftpRefusalFlood, a_real_client_fetches_at_its_first_request_and_the_log_stays_small) {
    CTftpServer server;
    std::vector<std::string> contents;
    for (int i = 0; i < kFiles; ++i) {
        contents.push_back(MakeContent(20000 + 1000 * i, 11 + i));
        server.Put("file" + std::to_string(i) + ".bin", contents.back());
    }
    ASSERT_TRUE(RunAsUser(server.Program(), kNobodyUid));
    ASSERT_TRUE(server.Start());

    CFloodOptions flood;
    flood.count = 60000;  // three seconds
    flood.ratePerSecond = 20000;
    flood.addresses = 256;
    flood.file = "missing.bin";
    flood.datagram = GetParam().datagram;
    CFloodResult flooded;
    const Clock::time_point floodStart = Clock::now();
    std::thread flooder([&] { flooded = RunFlood(flood); });

    // The fetches one after another inside the flood, each its own tftp-hpa.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string out = server.Program().Dir() + "fetched.bin";
    std::vector<double> seconds;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "file" + std::to_string(i) + ".bin";
        std::remove(out.c_str());
        const Clock::time_point start = Clock::now();
        int status = 0;
        std::string output = RunClient(
            "printf 'binary\\nrexmt 5\\nget " + name + " " + out + "\\nquit\\n' | tftp 127.0.0.1",
            &status, 60000);
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        std::ifstream file(out, std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        EXPECT_EQ(HashOf(bytes.str()), HashOf(contents[static_cast<std::size_t>(i)]))
            << name << ": " << bytes.str().size() << " bytes; " << output;
        EXPECT_LT(seconds.back(), kRetryIntervalSeconds) << name << " waited for a retry";
    }
    flooder.join();
    const double floodSeconds = std::chrono::duration<double>(Clock::now() - floodStart).count();
    ASSERT_TRUE(flooded.setupError.empty()) << flooded.setupError;
    EXPECT_GT(flooded.seconds, 2.0) << "the flood was over too soon";

    ASSERT_EQ(server.Program().Stop(), 0);
    const std::string logText = server.Program().ReadLog();
    const std::vector<std::string> messages = LogMessages(logText);
    const CFolded folded = FoldedOf(messages);
    int clientLines = 0;
    for (int i = 0; i < kFiles; ++i) {
        clientLines += CountOf(
            messages,
            LogText(IDS_SENDING, server.Program().PathOf("file" + std::to_string(i) + ".bin")));
    }
    std::cout << GetParam().name << ": " << flooded.sent << " sent in " << flooded.seconds << " s, "
              << flooded.repliesDrained << " replies; fetches took";
    for (double fetch : seconds) {
        std::cout << " " << fetch;
    }
    std::cout << " s; log " << messages.size() << " lines, " << logText.size() << " bytes; "
              << folded.lines << " counted lines: " << folded.refusals << " refusals, "
              << folded.heldBack << " replies held back, " << folded.tooLong << " too long"
              << std::endl;

    EXPECT_EQ(clientLines, kFiles);
    // Each fetch writes its three lines (request, sending, done); the flood
    // its first burst of refusals in full (two lines each), then a few a
    // second, their counted line and a busy line; the start its own.
    const double span = floodSeconds + 2;
    const int allowed = 2 * kRefusalLinesBurst +
                        static_cast<int>(span * (2 * kRefusalsLoggedPerSecond + 2)) + 3 * kFiles +
                        5;
    EXPECT_LE(static_cast<int>(messages.size()), allowed);
    EXPECT_GE(folded.lines, 1);
    EXPECT_LE(folded.lines, static_cast<int>(span) + 1);
    if (GetParam().datagram.size() > 516) {
        // Every one of them is counted (the kernel may have dropped some).
        EXPECT_GT(folded.tooLong, static_cast<long>(flooded.sent / 2));
        EXPECT_LE(folded.tooLong, static_cast<long>(flooded.sent));
    } else {
        EXPECT_GT(folded.refusals, static_cast<long>(flooded.sent / 2));
        // The answers are bounded: the flooders heard at most the allowance.
        EXPECT_LE(static_cast<long>(flooded.repliesDrained),
                  static_cast<long>(span * kRefusalAnswersPerSecond));
    }
    // A stray ACK names no file: no line says the served folder cannot be opened.
    EXPECT_EQ(CountOf(messages, LogText(IDS_OPEN_FAILED, server.Program().Dir())), 0);
    EXPECT_LE(CountOf(messages, LogText(IDS_RECVFROM_FAILED, EMSGSIZE)),
              kRefusalLinesBurst + static_cast<int>(span * kRefusalsLoggedPerSecond));
}

INSTANTIATE_TEST_SUITE_P(Floods, TftpRefusalFlood,
                         testing::Values(CRefusalFlood{"missing_names", {}},
                                         CRefusalFlood{"too_long_datagrams",
                                                       std::vector<uint8_t>(600, 7)},
                                         CRefusalFlood{"acks_to_port_69", {0, 4, 0, 1}}),
                         [](const testing::TestParamInfo<CRefusalFlood>& flood) {
                             return std::string(flood.param.name);
                         });

}  // namespace
