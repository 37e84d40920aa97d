// One request datagram on port 69, through parsing, path building, the option
// answer and the file, to what the requester gets back. The requester never
// acknowledges, so a transfer ends after its first packet went out twice.
//
// Checks: every reply is DATA 1, an OACK or an ERROR; nothing but ERROR 2
// answers a name that leads outside the served directory, and no byte of the
// file beside it ever goes out; the first packet goes out at most twice.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/udp_socket.h"
#include "tests/fuzz/fuzz_support.h"
#include "tftp/tftp_switches.h"
#include "tftp/request_block.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_packets.h"
#include "tftp/tftp_transfer.h"

namespace {

const std::string kSecret = "not-for-the-network";

CLogStore g_store;
CSocket g_requester;  // the requester's socket on loopback
CSocket g_transfer;   // the transfer's socket, connected to it
sockaddr_in g_requesterAddress{};

void Put(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

void SetUp() {
    StartFuzzLog(&g_store);
    char pattern[] = "/tmp/lanfeed-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(pattern) != nullptr, "a temporary directory");
    std::filesystem::path root(pattern);
    Put(root / "secret", kSecret);
    std::filesystem::path served = root / "served";
    Put(served / "a", "small");
    Put(served / "empty", "");
    Put(served / "two", std::string(700, 'x'));
    Put(served / "sub" / "c", "in a subdirectory");
    std::filesystem::create_directories(served / "dir");
    FUZZ_CHECK(SetServeDir(served.c_str()), "the served directory");
    g_bAnswerTftpOptions = true;

    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FUZZ_CHECK(OpenUdpSocketAt(loopback, 1, &g_requester) == 0 &&
                   GetLocalAddress(g_requester.Get(), &g_requesterAddress),
               "the requester's socket");
    FUZZ_CHECK(
        OpenUdpPort(0, 0, &g_transfer) == 0 && ConnectSocket(g_transfer.Get(), g_requesterAddress),
        "the transfer's socket");
}

// Whether `name` has a ".." component or starts with '/': a name that must
// never be served.
bool LeadsOutside(const char* name) {
    if (name[0] == '/') {
        return true;
    }
    std::string text(name);
    for (std::size_t start = 0;;) {
        std::size_t slash = text.find('/', start);
        if (text.substr(start, slash - start) == "..") {
            return true;
        }
        if (slash == std::string::npos) {
            return false;
        }
        start = slash + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (!g_requester.IsOpen()) {
        SetUp();
    }
    if (size > kTftpMaxPacket) {
        return -1;  // the listener never takes more than this
    }
    RequestBlock request{};
    request.m_from = StorageOf(g_requesterAddress);
    std::memcpy(request.m_datagram, data, size);
    request.m_length = size;
    AnswerRequest(g_transfer.Get(), request, 1);

    CTftpRequest parsed;
    bool complete = ParseRequest(request.m_datagram, size, &parsed) == ERequestShape::Complete;
    bool outside = complete && LeadsOutside(parsed.m_szName);
    int replies = 0;
    uint8_t reply[70000];
    for (ssize_t got; (got = recv(g_requester.Get(), reply, sizeof reply, 0)) >= 0; ++replies) {
        FUZZ_CHECK(got >= 4, "a reply holds its opcode and number");
        uint16_t opcode = static_cast<uint16_t>(reply[0] << 8 | reply[1]);
        FUZZ_CHECK(opcode == kOpcodeData || opcode == kOpcodeError || opcode == kOpcodeOack,
                   "a reply is DATA, ERROR or OACK");
        if (opcode == kOpcodeData) {
            FUZZ_CHECK(reply[2] == 0 && reply[3] == 1, "only DATA 1 goes out unacknowledged");
            FUZZ_CHECK(!outside, "nothing outside the served directory is sent");
            std::string payload(reinterpret_cast<char*>(reply) + 4,
                                static_cast<std::size_t>(got) - 4);
            FUZZ_CHECK(payload.find(kSecret) == std::string::npos, "the file beside it stays");
        }
        if (outside) {
            FUZZ_CHECK(opcode == kOpcodeError && reply[3] == 2, "a name outside gets ERROR 2");
        }
    }
    FUZZ_CHECK(replies <= 2, "the first packet goes out at most twice");
    CheckLogRows(TakeStoreRows(g_store));
    return 0;
}
