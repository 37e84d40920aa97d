// A write request and the datagrams its device sends after it: the request
// goes through PrepareWrite as the listener takes it, the first DATA 1 (the
// pending stage's hand-over) and everything after it through ReceiveFile, over
// a socket pair whose far end has queued the datagrams and takes every packet
// the server sends. An ERROR from the device ends every input, so that a
// stored upload's linger ends at once.
//
// Input: flags (1: options on), the request's length (1 byte) and its bytes
// after the opcode (name, mode, options), then datagrams, each a 2-byte length
// and that many bytes.
// Checks: the server sends only ACK, OACK and ERROR; a file is stored exactly
// when the datagrams bring its blocks in order up to a short one before any
// ERROR (and as many bytes as a tsize announced), and then holds exactly
// their bytes under the name asked for; otherwise nothing is left in the
// folder, no temporary file either; a file that was there stays as it was.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "tftp/tftp_switches.h"
#include "tftp/receive_cycle.h"
#include "tftp/request_block.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_packets.h"
#include "tftp/write_request.h"

namespace {

namespace fs = std::filesystem;

const std::string kExisting = "exists.bin";
const std::string kExistingContent = "here before";

CLogStore g_store;
fs::path g_served;

void SetUp() {
    StartFuzzLog(&g_store);
    char pattern[] = "/tmp/lanfeed-fuzz-write-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern) != nullptr, "a temporary directory");
    g_served = fs::path(pattern) / "served";
    fs::create_directories(g_served / "sub");
    std::ofstream(g_served / kExisting, std::ios::binary) << kExistingContent;
    FUZZ_CHECK(SetServeDir(g_served.c_str()), "the served directory");
}

// Every regular file in the served folder but the one that was there before.
std::vector<fs::path> FilesLeft() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(g_served)) {
        if (!entry.is_directory() && entry.path() != g_served / kExisting) {
            files.push_back(entry.path());
        }
    }
    return files;
}

std::string ContentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Takes every packet the server sends until the far end is shut down.
void TakePackets(int sock, std::vector<std::vector<uint8_t>>* sent) {
    std::vector<uint8_t> packet(70000);
    for (;;) {
        ssize_t got = recv(sock, packet.data(), packet.size(), 0);
        if (got <= 0) {
            return;
        }
        sent->emplace_back(packet.begin(), packet.begin() + got);
    }
}

uint16_t Opcode(const std::vector<uint8_t>& packet) {
    return static_cast<uint16_t>(packet[0] << 8 | packet[1]);
}

uint16_t BlockOf(const std::vector<uint8_t>& packet) {
    return static_cast<uint16_t>(packet[2] << 8 | packet[3]);
}

// What the upload must come to, worked out from the datagrams alone.
struct CExpected {
    bool bStored = false;
    std::string content;
};

CExpected Expect(const std::vector<std::vector<uint8_t>>& datagrams, std::size_t blockSize,
                 int64_t announced) {
    CExpected expected;
    uint16_t have = 0;
    for (const std::vector<uint8_t>& datagram : datagrams) {
        if (datagram.size() < kTftpHeaderSize || datagram.size() > kTftpHeaderSize + blockSize) {
            continue;
        }
        if (Opcode(datagram) == kOpcodeError) {
            return {};
        }
        if (Opcode(datagram) != kOpcodeData ||
            BlockOf(datagram) != static_cast<uint16_t>(have + 1)) {
            continue;
        }
        std::size_t length = datagram.size() - kTftpHeaderSize;
        if (announced >= 0 && expected.content.size() + length > static_cast<uint64_t>(announced)) {
            return {};
        }
        expected.content.append(datagram.begin() + kTftpHeaderSize, datagram.end());
        ++have;
        if (length < blockSize) {
            expected.bStored =
                announced < 0 || expected.content.size() == static_cast<uint64_t>(announced);
            return expected;
        }
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (g_served.empty()) {
        SetUp();
    }
    if (size < 2 || data[1] + 2u > size) {
        return -1;
    }
    g_bAnswerTftpOptions = (data[0] & 1) != 0;
    RequestBlock request{};
    request.m_from.ss_family = AF_INET;
    request.m_datagram[0] = 0;
    request.m_datagram[1] = kOpcodeWrq;
    std::memcpy(request.m_datagram + 2, data + 2, data[1]);
    request.m_length = 2u + data[1];
    std::vector<std::vector<uint8_t>> datagrams;
    for (std::size_t at = 2u + data[1]; at + 2 <= size && datagrams.size() < 64;) {
        std::size_t length = std::min<std::size_t>(
            static_cast<std::size_t>(data[at] << 8 | data[at + 1]) % 1500, size - at - 2);
        datagrams.emplace_back(data + at + 2, data + at + 2 + length);
        at += 2 + length;
    }

    int ends[2];
    FUZZ_CHECK(socketpair(AF_UNIX, SOCK_DGRAM, 0, ends) == 0, "a socket pair");
    std::vector<std::vector<uint8_t>> sent;
    std::thread taker(TakePackets, ends[1], &sent);

    CPreparedRead prepared;
    CUploadFile upload;
    CExpected expected;
    if (PrepareWrite(ends[0], request, 1, &prepared, &upload) == EPrepared::Ready) {
        const CNegotiation& negotiation = prepared.m_negotiation;
        const std::size_t blockSize = negotiation.m_params.m_blockSize;
        // The pending stage: an ERROR ends it, the first DATA 1 that fits a
        // block is handed on, anything else is passed over.
        std::size_t first = 0;
        while (first < datagrams.size()) {
            const std::vector<uint8_t>& datagram = datagrams[first];
            if (datagram.size() >= kTftpHeaderSize &&
                datagram.size() <= kTftpHeaderSize + blockSize &&
                (Opcode(datagram) == kOpcodeError ||
                 (Opcode(datagram) == kOpcodeData && BlockOf(datagram) == 1))) {
                break;
            }
            ++first;
        }
        if (first == datagrams.size() || Opcode(datagrams[first]) == kOpcodeError) {
            AbandonUpload(&upload);
        } else {
            std::vector<std::vector<uint8_t>> rest(datagrams.begin() + static_cast<long>(first),
                                                   datagrams.end());
            expected = Expect(rest, blockSize, negotiation.m_declaredSize);
            for (std::size_t i = 1; i < rest.size(); ++i) {
                FUZZ_CHECK(send(ends[1], rest[i].data(), rest[i].size(), MSG_DONTWAIT) >= 0,
                           "the datagrams are queued");
            }
            const uint8_t stop[] = {0, kOpcodeError, 0, 0, 0};
            FUZZ_CHECK(send(ends[1], stop, sizeof stop, MSG_DONTWAIT) >= 0, "the ERROR is queued");
            ReceiveFile(ends[0], &upload, negotiation.m_params, negotiation.m_declaredSize, rest[0],
                        request.m_from, prepared.m_szPath);
        }
    }
    shutdown(ends[1], SHUT_RDWR);
    taker.join();
    close(ends[0]);
    close(ends[1]);

    for (const std::vector<uint8_t>& packet : sent) {
        FUZZ_CHECK(packet.size() >= 2, "a packet holds its opcode");
        uint16_t opcode = Opcode(packet);
        FUZZ_CHECK(opcode == kOpcodeAck || opcode == kOpcodeOack || opcode == kOpcodeError,
                   "the server sends only ACK, OACK and ERROR");
    }
    std::vector<fs::path> left = FilesLeft();
    if (expected.bStored) {
        FUZZ_CHECK(left.size() == 1, "one file stored");
        FUZZ_CHECK(fs::equivalent(left[0], prepared.m_szPath), "under the name asked for");
        FUZZ_CHECK(ContentOf(left[0]) == expected.content, "with exactly the bytes sent");
    } else {
        FUZZ_CHECK(left.empty(), "nothing left behind");
    }
    FUZZ_CHECK(ContentOf(g_served / kExisting) == kExistingContent, "the file there stays");
    for (const fs::path& path : left) {
        fs::remove(path);
    }
    CheckLogRows(TakeStoreRows(g_store));
    return 0;
}
