// Windowed reads under random DATA loss: windows of 16, 256 and 1,000 blocks
// at 1 % and 3 % loss, each fetched RUNS times with the seeds 1 to RUNS (the
// same losses for every window), by a client that takes DATA datagrams for
// lost at random (lossy_window_client). Prints per row the median seconds,
// blocks a second, DATA lost, waits the client spent without a block, and the
// ratio to the window of 16 at the same loss.
// Usage: tftp_loss_bench SERVER_IPV4 NAME EXPECTED_FILE [RUNS] [BLKSIZE]
#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "tests/tftp/lossy_window_client.h"

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s SERVER_IPV4 NAME EXPECTED_FILE [RUNS] [BLKSIZE]\n",
                     argv[0]);
        return 2;
    }
    CLossyFetchOptions options;
    options.server.sin_family = AF_INET;
    options.server.sin_port = htons(69);
    if (inet_pton(AF_INET, argv[1], &options.server.sin_addr) != 1) {
        std::fprintf(stderr, "bad address %s\n", argv[1]);
        return 2;
    }
    options.file = argv[2];
    std::ifstream expectedFile(argv[3], std::ios::binary);
    const std::vector<uint8_t> expected((std::istreambuf_iterator<char>(expectedFile)),
                                        std::istreambuf_iterator<char>());
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    options.blockSize = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 512;

    const unsigned windows[] = {16, 256, 1000};
    const int lossPercents[] = {1, 3};
    std::printf("%zu bytes, blksize %zu, %d runs each (seeds 1 to %d), medians\n", expected.size(),
                options.blockSize, runs, runs);
    std::printf("%-6s %-7s %9s %10s %8s %8s %10s\n", "loss", "window", "seconds", "blocks/s",
                "lost", "waits", "vs w16");
    int failures = 0;
    for (int percent : lossPercents) {
        double w16 = 0;
        for (unsigned window : windows) {
            std::vector<double> seconds, rates, lost, waits;
            for (int run = 1; run <= runs; ++run) {
                options.windowSize = window;
                options.dataLoss = percent / 100.0;
                options.seed = static_cast<uint32_t>(run);
                CLossyFetchResult result = FetchThroughLoss(options);
                if (!result.bComplete || result.content != expected) {
                    std::fprintf(stderr, "window %u, %d %%, seed %d: %s\n", window, percent, run,
                                 result.bComplete ? "the bytes differ" : result.error.c_str());
                    ++failures;
                    continue;
                }
                seconds.push_back(result.seconds);
                rates.push_back(static_cast<double>(result.blocks) / result.seconds);
                lost.push_back(static_cast<double>(result.dataLost));
                waits.push_back(static_cast<double>(result.quietWaits));
            }
            if (seconds.empty()) {
                continue;
            }
            double median = Median(seconds);
            if (window == 16) {
                w16 = median;
            }
            std::printf("%3d %%  %-7u %9.3f %10.0f %8.0f %8.0f %9.1fx\n", percent, window, median,
                        Median(rates), Median(lost), Median(waits), w16 > 0 ? median / w16 : 0.0);
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 1;
}
