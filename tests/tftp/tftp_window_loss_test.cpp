// Windows under random DATA loss against the real program: a client whose
// network loses 1 % or 3 % of the DATA datagrams at random fetches a file of
// 2,001 blocks with windows of 16, 256 and 1,000 blocks, the same losses (the
// same seeds) for every window. Large windows must recover from each loss as
// fast as small ones do: they may take at most three times what the window of
// 16 takes in the same run.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tftp/lossy_window_client.h"
#include "tests/tftp/tftp_peer.h"

namespace {

constexpr unsigned kWindows[] = {16, 256, 1000};
constexpr int kSeeds = 3;

TEST(TftpWindowLoss, windows_of_256_and_1000_take_at_most_three_times_a_window_of_16) {
    // 2,000 whole blocks of 512 bytes and a short last one.
    const std::string content = MakeContent(2000 * 512 + 300, 51);
    const std::vector<uint8_t> expected(content.begin(), content.end());
    CTftpServer server;
    server.Put("loss.bin", content);
    server.SwitchOptionsOn();
    ASSERT_TRUE(server.Start()) << "port 69 never opened";
    CLossyFetchOptions options;
    options.server.sin_family = AF_INET;
    options.server.sin_port = htons(69);
    options.server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    options.file = "loss.bin";
    options.giveUpMs = 60000;
    for (double loss : {0.01, 0.03}) {
        SCOPED_TRACE(std::to_string(loss * 100) + " % lost");
        options.dataLoss = loss;
        // Seconds per window over all seeds; the windows take turns, so
        // that a busy moment of the machine falls on all of them alike.
        double seconds[std::size(kWindows)] = {};
        for (int seed = 1; seed <= kSeeds; ++seed) {
            options.seed = static_cast<uint32_t>(seed);
            for (std::size_t i = 0; i < std::size(kWindows); ++i) {
                options.windowSize = kWindows[i];
                CLossyFetchResult result = FetchThroughLoss(options);
                ASSERT_TRUE(result.bComplete)
                    << "window " << kWindows[i] << ", seed " << seed << ": " << result.error;
                ASSERT_TRUE(result.content == expected)
                    << "window " << kWindows[i] << ", seed " << seed << ": the bytes differ";
                seconds[i] += result.seconds;
                std::printf(
                    "%.0f %% lost, window %4u, seed %d: %.3f s, %llu DATA lost, %llu "
                    "waits without a block\n",
                    loss * 100, kWindows[i], seed, result.seconds,
                    static_cast<unsigned long long>(result.dataLost),
                    static_cast<unsigned long long>(result.quietWaits));
            }
        }
        for (std::size_t i = 1; i < std::size(kWindows); ++i) {
            EXPECT_LE(seconds[i], 3 * seconds[0])
                << "window " << kWindows[i] << " took " << seconds[i] << " s over " << kSeeds
                << " fetches, window 16 " << seconds[0] << " s";
        }
    }
    EXPECT_TRUE(server.WaitForTransfersToEnd());
    EXPECT_EQ(server.Program().Stop(), 0);
}

}  // namespace
