// The replies a transfer receives during its block cycle: a file of a few
// blocks goes out through one end of a socket pair, while the other end has
// queued whatever replies the input holds and takes every packet sent.
//
// Input: file length (2 bytes), block size (1), window (1), whether an OACK
// goes first (1), then replies, each a length byte and that many bytes.
// Checks: every packet is the OACK or a DATA block of the file with exactly
// its bytes; no block past the file's end; the cycle always ends.
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tftp/block_cycle.h"
#include "tftp/block_reader.h"
#include "tftp/tftp_packets.h"

namespace {

CLogStore g_store;
bool g_bStarted = false;

struct CSent {
    std::vector<std::vector<uint8_t>> packets;
};

// Takes every packet the cycle sends until the cycle's end closes its side.
void TakePackets(SocketHandle sock, CSent* sent) {
    std::vector<uint8_t> packet(70000);
    for (;;) {
        ssize_t got = recv(sock, packet.data(), packet.size(), 0);
        if (got <= 0) {
            return;
        }
        sent->packets.emplace_back(packet.begin(), packet.begin() + got);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (!g_bStarted) {
        StartFuzzLog(&g_store);
        g_bStarted = true;
    }
    if (size < 5) {
        return -1;
    }
    CTransferParams params;
    params.m_blockSize = 8 + data[2] % 64;
    params.m_windowSize = 1 + data[3] % 8;
    params.m_replyWaitMs = 1;
    // Up to 12 blocks of the chosen size.
    std::size_t fileSize =
        (static_cast<std::size_t>(data[0]) << 8 | data[1]) % (params.m_blockSize * 12 + 1);
    const uint8_t oack[] = {0, 6, 'b', 'l', 'k', 's', 'i', 'z', 'e', 0, '8', 0};
    std::span<const uint8_t> firstPacket;
    if (data[4] & 1) {
        firstPacket = oack;
    }
    std::string content(fileSize, '\0');
    for (std::size_t i = 0; i < fileSize; ++i) {
        content[i] = static_cast<char>(i * 7 + i / 251);
    }
    int file = memfd_create("fuzz-file", 0);
    FUZZ_CHECK(file >= 0 &&
                   write(file, content.data(), fileSize) == static_cast<ssize_t>(fileSize) &&
                   lseek(file, 0, SEEK_SET) == 0,
               "the file");

    int ends[2];
    FUZZ_CHECK(socketpair(AF_UNIX, SOCK_DGRAM, 0, ends) == 0, "a socket pair");
    // The requester's replies wait in the cycle's queue before it starts.
    for (std::size_t at = 5; at < size;) {
        std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        if (send(ends[1], data + at + 1, length, MSG_DONTWAIT) < 0) {
            break;
        }
        at += 1 + length;
    }
    CSent sent;
    std::thread taker(TakePackets, ends[1], &sent);
    CBlockReader reader(file);
    SendFile(ends[0], &reader, params, firstPacket, "fuzz-file");
    shutdown(ends[1], SHUT_RDWR);  // the taker has all, and stops
    taker.join();
    close(ends[0]);
    close(ends[1]);
    close(file);

    std::size_t lastBlock = fileSize / params.m_blockSize + 1;
    for (const std::vector<uint8_t>& packet : sent.packets) {
        if (!firstPacket.empty() && packet.size() == sizeof oack &&
            std::equal(packet.begin(), packet.end(), oack)) {
            continue;
        }
        FUZZ_CHECK(packet.size() >= 4 && packet[0] == 0 && packet[1] == kOpcodeData,
                   "a DATA packet");
        std::size_t block = static_cast<std::size_t>(packet[2] << 8 | packet[3]);
        FUZZ_CHECK(block >= 1 && block <= lastBlock, "a block of the file");
        std::size_t offset = (block - 1) * params.m_blockSize;
        std::size_t length = std::min(params.m_blockSize, fileSize - offset);
        FUZZ_CHECK(packet.size() == 4 + length &&
                       std::memcmp(packet.data() + 4, content.data() + offset, length) == 0,
                   "a block carries exactly its bytes");
    }
    CheckLogRows(TakeStoreRows(g_store));
    return 0;
}
