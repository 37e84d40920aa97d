// A crowd on loopback against a TFTP server on port 69: many devices booting
// at once, or a flood of read requests while a real client fetches. Prints
// its figures as "key: value" lines; run it as root inside a network
// namespace of its own, with the server started there.
//   tftp_crowd burst --devices N --file NAME [--expect PATH | --expect-size N]
//       [--requests N] [--retry-ms N] [--ack-resends N] [--repeat N]
//       [--first-address A] [--option NAME=VALUE]... [--records]
//   tftp_crowd lockstep (the options of burst but --repeat) [--ignore-duplicates]
//       [--request-retry-ms N]
//       the same devices, one fetch each, that also time each block: every
//       device's longest wait for DATA n after its ACK of block n - 1.
//       --ack-resends 0 --ignore-duplicates plays a minimal client that never
//       repeats an ACK and gives up after --retry-ms without the next block.
//   tftp_crowd flood --count N (--addresses K [--first-address A] | --forged)
//       [--file NAME] [--rate N]
//       [--fetch NAME [--fetches N] [--fetch-expect PATH] [--fetch-address A]
//        [--fetch-requests N] [--fetch-retry-ms N] [--fetch-pause-ms N]]
// Both take --server A and --port N (127.0.0.1 and 69 unless given).
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench/tftp/lockstep_crowd.h"
#include "tests/tftp/tftp_crowd.h"

namespace {

int Usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s burst --devices N --file NAME [--expect PATH | --expect-size N]\n"
                 "          [--requests N] [--retry-ms N] [--ack-resends N] [--repeat N]\n"
                 "          [--first-address A] [--option NAME=VALUE]... [--records]\n"
                 "       %s lockstep (as burst, without --repeat) [--ignore-duplicates]\n"
                 "          [--request-retry-ms N]\n"
                 "       %s flood --count N (--addresses K [--first-address A] | --forged)\n"
                 "          [--file NAME] [--rate N] [--fetch NAME [--fetches N]\n"
                 "          [--fetch-expect PATH] [--fetch-address A] [--fetch-requests N]\n"
                 "          [--fetch-retry-ms N] [--fetch-pause-ms N]]\n"
                 "   both: [--server A] [--port N]\n",
                 program, program, program);
    return 2;
}

void PrintFetches(const CBurstResult& result, const char* prefix) {
    // One device's fetches are numbered from 1; a crowd's as device.round.
    bool bOneDevice = true;
    for (const CFetchRecord& record : result.fetches) {
        bOneDevice = bOneDevice && record.device == 0;
    }
    for (const CFetchRecord& record : result.fetches) {
        std::string name = bOneDevice
                               ? std::to_string(record.round + 1)
                               : std::to_string(record.device) + "." + std::to_string(record.round);
        std::printf("%s %s: %s, %.3f s, %" PRIu64 " bytes, %d requests", prefix, name.c_str(),
                    FetchOutcomeName(record.outcome), record.seconds, record.bytes,
                    record.requestsSent);
        if (record.outcome == EFetchOutcome::Busy || record.outcome == EFetchOutcome::OtherError) {
            std::printf(", error %u \"%s\"", record.errorCode, record.errorText.c_str());
        }
        std::printf("\n");
    }
}

void PrintBurst(const CBurstResult& result, const char* prefix) {
    std::printf("%s complete: %d\n", prefix, result.complete);
    std::printf("%s busy: %d\n", prefix, result.busy);
    std::printf("%s other error: %d\n", prefix, result.otherError);
    std::printf("%s silent: %d\n", prefix, result.silent);
    std::printf("%s stalled: %d\n", prefix, result.stalled);
    std::printf("%s wrong content: %d\n", prefix, result.wrongContent);
    std::printf("%s seconds until the last ended: %.3f\n", prefix, result.seconds);
    std::printf("%s first DATA after first request, median ms: %.3f\n", prefix,
                result.firstAnswerMedianMs);
    std::printf("%s first DATA after first request, 99th percentile ms: %.3f\n", prefix,
                result.firstAnswerP99Ms);
    std::printf("%s first DATA after first request, max ms: %.3f\n", prefix,
                result.firstAnswerMaxMs);
    std::printf("%s requests sent: %" PRIu64 "\n", prefix, result.requestsSent);
    std::printf("%s fetches that sent the request again: %d\n", prefix, result.fetchesRetried);
    std::printf("%s duplicate DATA acknowledged again: %" PRIu64 "\n", prefix,
                result.duplicateData);
    std::printf("%s datagrams from another port (ERROR 5 sent): %" PRIu64 "\n", prefix,
                result.foreignPackets);
    std::printf("%s bytes received: %" PRIu64 "\n", prefix, result.bytesReceived);
    std::printf("%s client CPU seconds: %.3f\n", prefix, result.cpuSeconds);
    if (result.seconds > 0) {
        std::printf("%s MB/s: %.2f\n", prefix,
                    static_cast<double>(result.bytesReceived) / result.seconds / 1e6);
    }
    if (!result.setupError.empty()) {
        std::printf("%s setup error: %s\n", prefix, result.setupError.c_str());
    }
}

void PrintLockstep(const lockstep::CResult& result, bool bRecords) {
    const char* prefix = "burst";
    std::printf("%s complete: %d\n", prefix, result.complete);
    std::printf("%s busy: %d\n", prefix, result.busy);
    std::printf("%s other error: %d\n", prefix, result.otherError);
    std::printf("%s silent: %d\n", prefix, result.silent);
    std::printf("%s stalled: %d\n", prefix, result.stalled);
    std::printf("%s wrong content: %d\n", prefix, result.wrongContent);
    std::printf("%s seconds until the last ended: %.3f\n", prefix, result.seconds);
    std::printf("%s first DATA after first request, median ms: %.3f\n", prefix,
                result.firstAnswerMedianMs);
    std::printf("%s first DATA after first request, 99th percentile ms: %.3f\n", prefix,
                result.firstAnswerP99Ms);
    std::printf("%s first DATA after first request, max ms: %.3f\n", prefix,
                result.firstAnswerMaxMs);
    std::printf("%s devices that sent an ACK: %d\n", prefix, result.waitingDevices);
    std::printf("%s longest wait for a block after its ACK, median ms: %.3f\n", prefix,
                result.longestWaitMedianMs);
    std::printf("%s longest wait for a block after its ACK, 99th percentile ms: %.3f\n", prefix,
                result.longestWaitP99Ms);
    std::printf("%s longest wait for a block after its ACK, max ms: %.3f\n", prefix,
                result.longestWaitMaxMs);
    std::printf("%s DATA 2 after ACK 1, median ms: %.3f\n", prefix, result.firstWaitMedianMs);
    std::printf("%s DATA 2 after ACK 1, 99th percentile ms: %.3f\n", prefix, result.firstWaitP99Ms);
    std::printf("%s DATA 2 after ACK 1, max ms: %.3f\n", prefix, result.firstWaitMaxMs);
    std::printf("%s devices whose longest wait reached 50 ms: %d\n", prefix, result.waitedOver50Ms);
    std::printf("%s devices whose longest wait reached 1 s: %d\n", prefix, result.waitedOver1s);
    if (result.waitedOver1s > 0) {
        std::printf("%s those waits began between %.3f s and %.3f s\n", prefix,
                    result.longWaitsFirstStartS, result.longWaitsLastStartS);
    }
    std::printf("%s requests sent: %" PRIu64 "\n", prefix, result.requestsSent);
    std::printf("%s fetches that sent the request again: %d\n", prefix, result.fetchesRetried);
    std::printf("%s ACKs sent again: %" PRIu64 "\n", prefix, result.acksSentAgain);
    std::printf("%s duplicate DATA: %" PRIu64 "\n", prefix, result.duplicateData);
    std::printf("%s datagrams from another port (ERROR 5 sent): %" PRIu64 "\n", prefix,
                result.foreignPackets);
    std::printf("%s bytes received: %" PRIu64 "\n", prefix, result.bytesReceived);
    std::printf("%s client CPU seconds: %.3f\n", prefix, result.cpuSeconds);
    if (result.seconds > 0) {
        std::printf("%s MB/s: %.2f\n", prefix,
                    static_cast<double>(result.bytesReceived) / result.seconds / 1e6);
    }
    if (!result.setupError.empty()) {
        std::printf("%s setup error: %s\n", prefix, result.setupError.c_str());
    }
    if (!bRecords) {
        return;
    }
    for (const lockstep::CDeviceRecord& record : result.devices) {
        std::printf("device %d: %s, %.3f s, %" PRIu64
                    " bytes, %d requests, first DATA %.3f ms, DATA 2 after ACK 1 %.3f ms, "
                    "longest wait %.3f ms before block %u from %.3f s, %" PRIu64 " ACKs sent again",
                    record.device, FetchOutcomeName(record.outcome), record.seconds, record.bytes,
                    record.requestsSent, record.firstAnswerMs, record.firstWaitMs,
                    record.longestWaitMs, record.longestWaitBlock, record.longestWaitStartS,
                    record.acksSentAgain);
        if (record.outcome == EFetchOutcome::Busy || record.outcome == EFetchOutcome::OtherError) {
            std::printf(", error %u \"%s\"", record.errorCode, record.errorText.c_str());
        }
        std::printf("\n");
    }
}

void PrintKernelDrops(int64_t before, int64_t after) {
    std::printf("RcvbufErrors before: %" PRId64 "\n", before);
    std::printf("RcvbufErrors after: %" PRId64 "\n", after);
    std::printf("kernel drops (RcvbufErrors): %" PRId64 "\n",
                before >= 0 && after >= 0 ? after - before : -1);
}

bool LoadExpected(const std::string& path, CBurstOptions* options) {
    if (path.empty()) {
        return true;
    }
    std::vector<uint8_t> content;
    if (!ReadWholeFile(path, &content)) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    options->expectedContent = std::move(content);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage(argv[0]);
    }
    std::string mode = argv[1];
    CBurstOptions burst;
    CFloodOptions flood;
    CBurstOptions fetch;
    fetch.firstAddress = "127.0.0.2";
    fetch.requests = 3;
    fetch.repeat = 10;
    std::string expectPath;
    std::string fetchExpectPath;
    bool bRecords = false;
    bool bIgnoreDuplicates = false;
    int requestRetryMs = 0;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--records") {
            bRecords = true;
            continue;
        }
        if (arg == "--ignore-duplicates") {
            bIgnoreDuplicates = true;
            continue;
        }
        if (arg == "--forged") {
            flood.bForged = true;
            continue;
        }
        if (i + 1 >= argc) {
            return Usage(argv[0]);
        }
        std::string value = argv[++i];
        long long number = std::strtoll(value.c_str(), nullptr, 10);
        if (arg == "--devices") {
            burst.devices = static_cast<int>(number);
        } else if (arg == "--file") {
            burst.file = value;
            flood.file = value;
        } else if (arg == "--expect") {
            expectPath = value;
        } else if (arg == "--expect-size") {
            burst.expectedSize = number;
        } else if (arg == "--requests") {
            burst.requests = static_cast<int>(number);
        } else if (arg == "--retry-ms") {
            burst.retryMs = static_cast<int>(number);
        } else if (arg == "--request-retry-ms") {
            requestRetryMs = static_cast<int>(number);
        } else if (arg == "--ack-resends") {
            burst.ackResends = static_cast<int>(number);
        } else if (arg == "--repeat") {
            burst.repeat = static_cast<int>(number);
        } else if (arg == "--first-address") {
            burst.firstAddress = value;
            flood.firstAddress = value;
        } else if (arg == "--option") {
            std::size_t equals = value.find('=');
            if (equals == std::string::npos) {
                return Usage(argv[0]);
            }
            burst.requestOptions.emplace_back(value.substr(0, equals), value.substr(equals + 1));
        } else if (arg == "--server") {
            burst.serverAddress = flood.serverAddress = fetch.serverAddress = value;
        } else if (arg == "--port") {
            burst.serverPort = flood.serverPort = fetch.serverPort = static_cast<uint16_t>(number);
        } else if (arg == "--count") {
            flood.count = static_cast<uint64_t>(number);
        } else if (arg == "--addresses") {
            flood.addresses = static_cast<int>(number);
        } else if (arg == "--rate") {
            flood.ratePerSecond = static_cast<uint64_t>(number);
        } else if (arg == "--fetch") {
            fetch.file = value;
        } else if (arg == "--fetches") {
            fetch.repeat = static_cast<int>(number);
        } else if (arg == "--fetch-expect") {
            fetchExpectPath = value;
        } else if (arg == "--fetch-address") {
            fetch.firstAddress = value;
        } else if (arg == "--fetch-requests") {
            fetch.requests = static_cast<int>(number);
        } else if (arg == "--fetch-retry-ms") {
            fetch.retryMs = static_cast<int>(number);
        } else if (arg == "--fetch-pause-ms") {
            fetch.repeatPauseMs = static_cast<int>(number);
        } else {
            return Usage(argv[0]);
        }
    }

    if (mode == "lockstep") {
        if (burst.file.empty() || burst.repeat != 1 || !LoadExpected(expectPath, &burst)) {
            return Usage(argv[0]);
        }
        lockstep::COptions options;
        options.devices = burst.devices;
        options.firstAddress = burst.firstAddress;
        options.serverAddress = burst.serverAddress;
        options.serverPort = burst.serverPort;
        options.file = burst.file;
        options.requestOptions = burst.requestOptions;
        options.requests = burst.requests;
        options.retryMs = burst.retryMs;
        options.requestRetryMs = requestRetryMs;
        options.ackResends = burst.ackResends;
        options.bAckDuplicates = !bIgnoreDuplicates;
        options.expectedContent = std::move(burst.expectedContent);
        options.expectedSize = burst.expectedSize;
        int64_t before = UdpReceiveBufferErrors();
        lockstep::CResult result = lockstep::Run(options);
        int64_t after = UdpReceiveBufferErrors();
        std::printf("devices: %d\n", options.devices);
        std::printf("client: %d requests %d ms apart, %d ACK resends %d ms apart, duplicates %s\n",
                    options.requests,
                    options.requestRetryMs > 0 ? options.requestRetryMs : options.retryMs,
                    options.ackResends, options.retryMs,
                    options.bAckDuplicates ? "acknowledged again" : "ignored");
        PrintLockstep(result, bRecords);
        PrintKernelDrops(before, after);
        return result.setupError.empty() ? 0 : 1;
    }
    if (mode == "burst") {
        if (burst.file.empty() || !LoadExpected(expectPath, &burst)) {
            return Usage(argv[0]);
        }
        int64_t before = UdpReceiveBufferErrors();
        CBurstResult result = RunDeviceBurst(burst);
        int64_t after = UdpReceiveBufferErrors();
        std::printf("devices: %d\n", burst.devices);
        std::printf("fetches: %zu\n", result.fetches.size());
        PrintBurst(result, "burst");
        if (bRecords) {
            PrintFetches(result, "fetch");
        }
        PrintKernelDrops(before, after);
        return result.setupError.empty() ? 0 : 1;
    }
    if (mode != "flood" || flood.count == 0 || !LoadExpected(fetchExpectPath, &fetch)) {
        return Usage(argv[0]);
    }
    int64_t before = UdpReceiveBufferErrors();
    CFloodResult flooded;
    // The flood in a thread of its own, the real client's fetches meanwhile in
    // this one: both start together.
    std::thread flooder([&flooded, &flood]() { flooded = RunFlood(flood); });
    CBurstResult fetched;
    if (!fetch.file.empty()) {
        fetched = RunDeviceBurst(fetch);
    }
    flooder.join();
    int64_t after = UdpReceiveBufferErrors();
    std::printf("flood kind: %s\n", flood.bForged ? "forged sources" : "bound sockets");
    if (!flood.bForged) {
        std::printf("flood addresses: %d\n", flood.addresses);
    }
    std::printf("flood sent: %" PRIu64 "\n", flooded.sent);
    std::printf("flood send failures: %" PRIu64 "\n", flooded.sendFailures);
    std::printf("flood replies drained: %" PRIu64 "\n", flooded.repliesDrained);
    std::printf("flood seconds: %.3f\n", flooded.seconds);
    if (flooded.seconds > 0) {
        std::printf("flood requests per second: %.0f\n",
                    static_cast<double>(flooded.sent) / flooded.seconds);
    }
    if (!flooded.setupError.empty()) {
        std::printf("flood setup error: %s\n", flooded.setupError.c_str());
    }
    if (!fetch.file.empty()) {
        PrintFetches(fetched, "fetch");
        PrintBurst(fetched, "fetches");
    }
    PrintKernelDrops(before, after);
    return flooded.setupError.empty() && fetched.setupError.empty() ? 0 : 1;
}
