// A windowed TFTP read client (RFC 7440) whose network loses DATA packets at
// random: each DATA datagram that arrives is taken for lost with a chosen
// probability, from a seeded generator, so that a run can be repeated with
// the very same losses. It behaves as boot loaders do: it acknowledges the
// last block of each window, and on a gap it acknowledges once the last block
// it has in order; when nothing comes for a while it acknowledges that block
// again. POSIX only, shared by the tests and the benchmark's tool.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

struct CLossyFetchOptions {
    sockaddr_in server{};  // the server's address and port 69
    std::string file;
    std::size_t blockSize = 512;  // asked as blksize
    unsigned windowSize = 16;     // asked as windowsize
    double dataLoss = 0.01;       // share of DATA datagrams taken as lost
    uint32_t seed = 1;
    int quietMs = 500;      // a wait this long without a block acknowledges again
    int giveUpMs = 120000;  // the whole fetch ends as failed after this long
};

struct CLossyFetchResult {
    bool bComplete = false;  // the last block came and was acknowledged
    std::string error;       // why not, when not
    std::vector<uint8_t> content;
    double seconds = 0;         // from the request to the last ACK
    uint64_t blocks = 0;        // blocks of the file
    uint64_t dataReceived = 0;  // DATA datagrams that arrived, lost ones included
    uint64_t dataLost = 0;      // those taken as lost
    uint64_t acks = 0;          // ACKs sent, ACK 0 included
    uint64_t quietWaits = 0;    // waits that ran out without a block
};

// Fetches `options.file` once, from a socket bound to 127.0.0.1 on a port the
// system picks. Blocks the calling thread until the fetch ends.
CLossyFetchResult FetchThroughLoss(const CLossyFetchOptions& options);
