// The real program, run as a user runs it (no right to a receive queue beyond
// what the system allows users), against crowds on loopback: hundreds of
// devices that boot at once, and floods of read requests from hundreds of
// addresses or from a forged source for every datagram, during which a real
// client keeps fetching. Each prints what the kernel dropped on port 69.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/support/log_messages.h"
#include "tests/tftp/tftp_crowd.h"
#include "tests/tftp/tftp_peer.h"

namespace {

// The program as the user nobody, serving `files`.
void StartAsUser(CTftpServer* server,
                 const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, content] : files) {
        server->Put(name, content);
    }
    ASSERT_TRUE(RunAsUser(server->Program(), kNobodyUid));
    ASSERT_TRUE(server->Start());
}

std::vector<uint8_t> BytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

void PrintKernelDrops(int64_t before) {
    std::cout << "kernel drops on port 69 (RcvbufErrors): " << UdpReceiveBufferErrors() - before
              << std::endl;
}

// The outcomes of a crowd's fetches that did not complete, for a failure.
std::string Failures(const CBurstResult& result) {
    std::string text;
    for (const CFetchRecord& fetch : result.fetches) {
        if (fetch.outcome != EFetchOutcome::Complete) {
            text += "\n device " + std::to_string(fetch.device) + " fetch " +
                    std::to_string(fetch.round) + ": " + FetchOutcomeName(fetch.outcome) + " " +
                    fetch.errorText;
        }
    }
    return text;
}

TEST(TftpCrowd, a_burst_of_devices_on_their_own_addresses_all_get_their_file_at_first_request) {
    constexpr int kDevices = 400;
    const std::string content = MakeContent(128 * 1024 + 100, 3);
    CTftpServer server;
    ASSERT_NO_FATAL_FAILURE(StartAsUser(&server, {{"boot.img", content}}));
    const int64_t dropsBefore = UdpReceiveBufferErrors();

    CBurstOptions options;
    options.devices = kDevices;
    options.file = "boot.img";
    options.expectedContent = BytesOf(content);
    const CBurstResult result = RunDeviceBurst(options);
    ASSERT_TRUE(result.setupError.empty()) << result.setupError;
    std::cout << kDevices << " devices: " << result.complete << " complete in " << result.seconds
              << " s; first DATA median " << result.firstAnswerMedianMs << " ms, max "
              << result.firstAnswerMaxMs << " ms; " << result.fetchesRetried
              << " sent their request again" << std::endl;
    PrintKernelDrops(dropsBefore);
    EXPECT_EQ(result.complete, kDevices) << Failures(result);
    // Room on port 69 and places enough for all: nobody had to ask twice.
    EXPECT_EQ(result.fetchesRetried, 0);

    ASSERT_TRUE(server.WaitForTransfersToEnd());
    ASSERT_EQ(server.Program().Stop(), 0);
    const std::string logText = server.Program().ReadLog();
    EXPECT_EQ(CountOf(LogMessages(logText),
                      LogText(IDS_TRANSFER_DONE, server.Program().PathOf("boot.img"))),
              kDevices);
    EXPECT_EQ(BusyRecords(logText).lines, 0) << "a device of the burst was turned away";
}

struct CFloodCase {
    const char* name;
    int addresses;       // bound sockets, one per address; 0: forged sources
    uint64_t perSecond;  // 0: as fast as the sockets take them
};

class TftpCrowdFlood : public testing::TestWithParam<CFloodCase> {};

TEST_P(TftpCrowdFlood, a_real_client_completes_every_fetch_while_read_requests_flood_port_69) {
    const std::string small = MakeContent(3000, 5);
    CTftpServer server;
    ASSERT_NO_FATAL_FAILURE(
        StartAsUser(&server, {{"small.bin", small}, {"flood.bin", MakeContent(1000)}}));
    const int64_t dropsBefore = UdpReceiveBufferErrors();

    // 60,000 requests that nobody acknowledges: at 20,000 a second, so that
    // the real fetches fall inside the flood, or as fast as they go (faster
    // than any server takes them: port 69's queue overflows).
    CFloodOptions flood;
    flood.count = 60000;
    flood.ratePerSecond = GetParam().perSecond;
    flood.bForged = GetParam().addresses == 0;
    flood.addresses = std::max(GetParam().addresses, 1);
    CFloodResult flooded;
    std::thread flooder([&] { flooded = RunFlood(flood); });

    // Ten fetches one after another from 127.0.0.2, each asking again every
    // second, up to three times, as real clients do.
    CBurstOptions client;
    client.firstAddress = "127.0.0.2";
    client.file = "small.bin";
    client.expectedContent = BytesOf(small);
    client.repeat = 10;
    client.requests = 3;
    client.repeatPauseMs = 200;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const CBurstResult fetched = RunDeviceBurst(client);
    flooder.join();
    ASSERT_TRUE(flooded.setupError.empty()) << flooded.setupError;
    ASSERT_TRUE(fetched.setupError.empty()) << fetched.setupError;

    std::vector<double> seconds;
    for (const CFetchRecord& fetch : fetched.fetches) {
        seconds.push_back(fetch.seconds);
    }
    std::sort(seconds.begin(), seconds.end());
    std::cout << "flood of " << flooded.sent << " in " << flooded.seconds
              << " s; fetches: " << fetched.complete << " of " << fetched.fetches.size()
              << " complete, " << fetched.fetchesRetried << " asked again; seconds median "
              << seconds[seconds.size() / 2] << ", slowest " << seconds.back() << std::endl;
    const int64_t kernelDrops = UdpReceiveBufferErrors() - dropsBefore;
    PrintKernelDrops(dropsBefore);
    EXPECT_EQ(fetched.complete, 10) << Failures(fetched);
    if (flood.ratePerSecond > 0) {
        EXPECT_GT(flooded.seconds, 1.0) << "the flood was over before the fetches began";
    }

    ASSERT_EQ(server.Program().Stop(), 0);
    // What the flood cost is counted in a line at most a second. (From bound
    // sockets, each socket's requests after its first are repeats of one
    // request, which are not counted: they are that request's.)
    const CBusyRecords busy = BusyRecords(server.Program().ReadLog());
    std::cout << busy.total << " requests answered busy or dropped, in " << busy.lines << " lines"
              << std::endl;
    if (flood.bForged) {
        EXPECT_GT(busy.total, 0);
    }
    // What the system dropped on port 69 is in the count too (every drop
    // counted on this network is port 69's: nothing else here overflows).
    EXPECT_GE(busy.total, kernelDrops);
    EXPECT_LE(busy.lines, static_cast<int>(flooded.seconds + fetched.seconds) + 3);
}

INSTANTIATE_TEST_SUITE_P(Sources, TftpCrowdFlood,
                         testing::Values(CFloodCase{"from_256_addresses", 256, 20000},
                                         CFloodCase{"from_a_forged_source_each", 0, 20000},
                                         CFloodCase{"forged_at_full_speed", 0, 0}),
                         [](const testing::TestParamInfo<CFloodCase>& flood) {
                             return std::string(flood.param.name);
                         });

}  // namespace
