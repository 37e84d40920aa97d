// A crowd of lock-step devices that also times every block: how long each
// device waited for DATA n after it had sent the ACK of block n - 1. A server
// that stalls a transfer for a second is hidden by a client that repeats its
// ACK every second, and it fails a minimal client that waits its whole time-out
// and then gives up; this crowd can play either. Each device sends from an
// address of its own in 127.0.0.0/8, counted as the tests' crowd counts them
// (from 127.1.0.1, device i has 127.1.(i / 250).(i % 250 + 1)).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/tftp/tftp_crowd.h"

namespace lockstep {

struct COptions {
    int devices = 1;
    std::string firstAddress = "127.1.0.1";
    std::string serverAddress = "127.0.0.1";
    uint16_t serverPort = 69;
    std::string file;
    // Options for the request; a server that answers with an OACK gets ACK 0,
    // and its blksize is used.
    std::vector<std::pair<std::string, std::string>> requestOptions;
    // Until the first answer the request goes out every `requestRetryMs`
    // (`retryMs` when 0), `requests` times in all; one such span after the
    // last the device gives up (silent).
    int requests = 5;
    int requestRetryMs = 0;
    int retryMs = 1000;
    // Once the transfer runs, each `retryMs` without the next block sends the
    // last ACK again, up to `ackResends` times; one `retryMs` after the last
    // the device gives up (stalled). 0: every ACK goes out once.
    int ackResends = 5;
    // Whether a DATA of the block already acknowledged is acknowledged again
    // (as tftp-hpa's client does) or ignored (a client that never repeats an
    // ACK).
    bool bAckDuplicates = true;
    // What the file must be: its bytes, or only its size (-1: not checked).
    std::optional<std::vector<uint8_t>> expectedContent;
    int64_t expectedSize = -1;
};

struct CDeviceRecord {
    int device = 0;
    EFetchOutcome outcome = EFetchOutcome::Silent;
    double seconds = 0;         // from the first request to the end
    double firstAnswerMs = -1;  // from the first request to the first DATA or OACK; -1: none
    // The longest span from sending the ACK of block n - 1 (its first sending)
    // to the arrival of DATA n, over every block the device waited for; a
    // device that gave up counts the span until it gave up. -1: no ACK sent.
    double longestWaitMs = -1;
    uint32_t longestWaitBlock = 0;  // the block of that wait (counted on past 65535)
    // When that wait began (its ACK went out), in seconds after the crowd's
    // first request: waits of many devices that began together point at a
    // pause of the whole server rather than of single transfers.
    double longestWaitStartS = 0;
    // The first such wait of the transfer: DATA 2 after ACK 1 (DATA 1 after
    // ACK 0 when options were answered), where a server first hears that the
    // requester is real. -1: none.
    double firstWaitMs = -1;
    int requestsSent = 0;
    uint64_t acksSentAgain = 0;
    uint64_t bytes = 0;
    uint16_t errorCode = 0;
    std::string errorText;
};

struct CResult {
    int complete = 0;
    int busy = 0;
    int otherError = 0;
    int silent = 0;
    int stalled = 0;
    int wrongContent = 0;
    // From the first request of all to the end of the last fetch.
    double seconds = 0;
    // Over the devices that got an answer.
    double firstAnswerMedianMs = 0;
    double firstAnswerP99Ms = 0;
    double firstAnswerMaxMs = 0;
    // Over the devices that sent at least one ACK: each device's longest wait.
    int waitingDevices = 0;
    double longestWaitMedianMs = 0;
    double longestWaitP99Ms = 0;
    double longestWaitMaxMs = 0;
    // The same over each device's first wait (DATA 2 after ACK 1).
    double firstWaitMedianMs = 0;
    double firstWaitP99Ms = 0;
    double firstWaitMaxMs = 0;
    // Devices whose longest wait reached 50 ms, 1 s.
    int waitedOver50Ms = 0;
    int waitedOver1s = 0;
    // When the longest waits of 1 s or more began: the earliest and the
    // latest, in seconds after the crowd's first request.
    double longWaitsFirstStartS = 0;
    double longWaitsLastStartS = 0;
    uint64_t requestsSent = 0;
    int fetchesRetried = 0;
    uint64_t acksSentAgain = 0;
    uint64_t duplicateData = 0;   // DATA of the block already acknowledged
    uint64_t foreignPackets = 0;  // from another port of the server, answered with ERROR 5
    uint64_t bytesReceived = 0;
    double cpuSeconds = 0;  // the crowd's thread, user and system
    std::vector<CDeviceRecord> devices;
    std::string setupError;
};

// Runs all devices in the calling thread, one epoll over their sockets, until
// every one has ended. Arrivals are timed by the kernel (SO_TIMESTAMPNS), so a
// busy crowd does not count its own delay against the server.
CResult Run(const COptions& options);

}  // namespace lockstep
