/*
 * A TFTP client for tests. It reads one file over loopback with the blksize and windowsize options
 * and drops each received DATA packet with a probability taken from a seeded generator.
 * FetchThroughLoss connects to the first port that answers with DATA or OACK, adopts the options
 * the OACK grants, and acknowledges after every full window, once per gap, and on each quiet
 * spell. It ends on an ERROR packet, on the last short block, or at the give-up time.
 */
#include "tests/tftp/lossy_window_client.h"

#include <arpa/inet.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

using CClock = std::chrono::steady_clock;

constexpr std::size_t kHeaderSize = 4;

void PutString(std::vector<uint8_t>* bytes, const std::string& text) {
    bytes->insert(bytes->end(), text.begin(), text.end());
    bytes->push_back(0);
}

// The value of option `name` in an OACK of `length` bytes, or 0.
unsigned long OackValue(const uint8_t* oack, std::size_t length, const char* name) {
    // Skips the two-byte opcode, then walks zero-terminated name/value pairs; strnlen keeps each
    // step inside the packet, and a pair cut off by the end stops the walk. Names compare without
    // case, so "blksize" with value "1428" matches "BLKSIZE" and gives 1428.
    const char* cursor = reinterpret_cast<const char*>(oack) + 2;
    const char* end = reinterpret_cast<const char*>(oack) + length;
    while (cursor < end) {
        const char* value = cursor + strnlen(cursor, static_cast<std::size_t>(end - cursor)) + 1;
        if (value >= end) {
            break;
        }
        if (strcasecmp(cursor, name) == 0) {
            return std::strtoul(value, nullptr, 10);
        }
        cursor = value + strnlen(value, static_cast<std::size_t>(end - value)) + 1;
    }
    return 0;
}

// Closes its descriptor on destruction; a failed socket() leaves -1, which the caller checks.
class CSocket {
  public:
    CSocket() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~CSocket() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;
    int Get() const { return m_fd; }

  private:
    int m_fd;
};

}  // namespace

CLossyFetchResult FetchThroughLoss(const CLossyFetchOptions& options) {
    CLossyFetchResult result;
    CSocket sock;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // 4 << 20 is a 4 MiB receive buffer, room for whole windows of large blocks to queue.
    int bufferBytes = 4 << 20;
    if (sock.Get() < 0 ||
        bind(sock.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        result.error = std::string("no socket: ") + std::strerror(errno);
        return result;
    }
    setsockopt(sock.Get(), SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);

    std::vector<uint8_t> request = {0, 1};
    PutString(&request, options.file);
    PutString(&request, "octet");
    PutString(&request, "blksize");
    PutString(&request, std::to_string(options.blockSize));
    PutString(&request, "windowsize");
    PutString(&request, std::to_string(options.windowSize));

    // Seeded, so the same seed always gives the same sequence of keep/drop draws.
    std::mt19937 random(options.seed);
    std::uniform_real_distribution<double> draw(0.0, 1.0);
    const CClock::time_point start = CClock::now();
    const CClock::time_point giveUp = start + std::chrono::milliseconds(options.giveUpMs);
    sendto(sock.Get(), request.data(), request.size(), 0,
           reinterpret_cast<const sockaddr*>(&options.server), sizeof options.server);

    // These values hold until an OACK says otherwise: 512-byte blocks and one block per window, as
    // with no options.
    std::size_t blockSize = 512;
    uint64_t window = 1;
    bool bConnected = false;
    uint16_t expected = 1;   // the block wanted next, as the wire numbers it
    uint64_t inOrder = 0;    // blocks taken in order so far
    uint64_t lastAcked = 0;  // the block the last ACK named, counted from 1
    bool bGapAcked = false;  // the gap at `expected` has had its ACK
    std::vector<uint8_t> packet(65536 + 1);
    // Only the low 16 bits of the count go on the wire, while lastAcked keeps the full count:
    // count 65537 goes out as block 1.
    auto sendAck = [&](uint64_t block) {
        uint8_t ack[kHeaderSize] = {0, 4, static_cast<uint8_t>((block >> 8) & 0xFF),
                                    static_cast<uint8_t>(block & 0xFF)};
        send(sock.Get(), ack, sizeof ack, 0);
        lastAcked = block;
        ++result.acks;
    };
    for (;;) {
        if (CClock::now() >= giveUp) {
            result.error = "gave up after " + std::to_string(options.giveUpMs) + " ms";
            return result;
        }
        pollfd readable{sock.Get(), POLLIN, 0};
        // On a quiet spell, once connected, the client re-acknowledges the last in-order block so
        // the server resends from there, and a later gap may be acknowledged again. Before that,
        // it resends the request.
        if (poll(&readable, 1, options.quietMs) <= 0) {
            ++result.quietWaits;
            if (bConnected) {
                sendAck(inOrder);
                bGapAcked = false;
            } else {
                sendto(sock.Get(), request.data(), request.size(), 0,
                       reinterpret_cast<const sockaddr*>(&options.server), sizeof options.server);
            }
            continue;
        }
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        ssize_t got = recvfrom(sock.Get(), packet.data(), packet.size(), 0,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got < 4) {
            continue;
        }
        const uint16_t opcode = static_cast<uint16_t>(packet[0] << 8 | packet[1]);
        if (opcode == 5) {
            result.error = "ERROR " + std::to_string(packet[2] << 8 | packet[3]) + ": " +
                           std::string(reinterpret_cast<const char*>(packet.data()) + 4,
                                       strnlen(reinterpret_cast<const char*>(packet.data()) + 4,
                                               static_cast<std::size_t>(got) - 4));
            return result;
        }
        // Until the connect, datagrams from any address are taken; the connect also gives send()
        // in sendAck its destination.
        if (!bConnected && (opcode == 3 || opcode == 6)) {
            // The transfer's own port: from now on only its datagrams arrive.
            connect(sock.Get(), reinterpret_cast<const sockaddr*>(&from), sizeof from);
            bConnected = true;
        }
        // A repeated OACK before any DATA is acknowledged again with block 0. Once data has
        // arrived, OACKs fall through to the opcode test below and are ignored.
        if (opcode == 6 && inOrder == 0) {
            std::size_t length = static_cast<std::size_t>(got);
            // An option missing from the OACK yields 0 and keeps the default.
            if (unsigned long value = OackValue(packet.data(), length, "blksize")) {
                blockSize = value;
            }
            if (unsigned long value = OackValue(packet.data(), length, "windowsize")) {
                window = value;
            }
            sendAck(0);
            continue;
        }
        if (opcode != 3) {
            continue;
        }
        ++result.dataReceived;
        // The draw comes before the block number is read, so duplicates and out-of-order blocks
        // are dropped at the same rate as wanted ones.
        if (draw(random) < options.dataLoss) {
            ++result.dataLost;
            continue;
        }
        const uint16_t block = static_cast<uint16_t>(packet[2] << 8 | packet[3]);
        if (block != expected) {
            // A block past the one wanted opens a gap: acknowledged once;
            // the server starts its window again after that ACK. Blocks
            // behind it are copies of what is here already.
            const bool bAhead = static_cast<uint16_t>(block - expected) < 0x8000;
            if (bAhead && !bGapAcked) {
                sendAck(inOrder);
                bGapAcked = true;
            }
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(got) - kHeaderSize;
        result.content.insert(result.content.end(), packet.data() + kHeaderSize,
                              packet.data() + got);
        ++inOrder;
        ++expected;
        bGapAcked = false;
        // A payload shorter than the granted block size ends the transfer, including an empty one
        // when the file size is a multiple of it: with blksize 1024, a 1000-byte payload is the
        // last.
        const bool bLast = length < blockSize;
        // Acknowledges once `window` blocks have arrived in order since the last ACK: with window
        // 4 and lastAcked 8, the ACK goes out at inOrder 12. The last block is always
        // acknowledged.
        if (bLast || inOrder - lastAcked >= window) {
            sendAck(inOrder);
        }
        if (bLast) {
            result.bComplete = true;
            result.blocks = inOrder;
            result.seconds = std::chrono::duration<double>(CClock::now() - start).count();
            return result;
        }
    }
}
