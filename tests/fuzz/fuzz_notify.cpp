// A datagram on port 9978 through the notification handling: the magic, the
// handler of its type, the presence reply and the log line.
//
// Checks: only type 0 with the magic is answered, with exactly one 20-byte
// presence reply ("MVRT" and zeros, or all zeros); every datagram makes one
// log line with its timestamp.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "notify/notify_listener.h"
#include "notify/notify_packet.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

CLogStore g_store;
int g_device = -1;    // the device's socket on loopback
int g_listener = -1;  // the socket the answer goes out from
sockaddr_in g_deviceAddress{};

void SetUp() {
    StartFuzzLog(&g_store);
    g_device = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    g_deviceAddress.sin_family = AF_INET;
    g_deviceAddress.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof g_deviceAddress;
    FUZZ_CHECK(bind(g_device, reinterpret_cast<sockaddr*>(&g_deviceAddress), size) == 0 &&
                   getsockname(g_device, reinterpret_cast<sockaddr*>(&g_deviceAddress), &size) == 0,
               "the device's socket");
    g_listener = socket(AF_INET, SOCK_DGRAM, 0);
    FUZZ_CHECK(g_listener >= 0, "the listener's socket");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (g_device < 0) {
        SetUp();
    }
    if (size > kNotifyPacketSize) {
        return -1;  // the listener's buffer holds one packet, no more
    }
    HandleNotifyDatagram(data, size, g_listener, &g_deviceAddress);

    NotifyPacket packet;
    bool answered = DecodeNotifyPacket(data, size, &packet) && packet.type == 0;
    uint8_t reply[64];
    int replies = 0;
    for (ssize_t got; (got = recv(g_device, reply, sizeof reply, 0)) >= 0; ++replies) {
        FUZZ_CHECK(got == static_cast<ssize_t>(kNotifyPacketSize), "a 20-byte reply");
        bool zeros = true;
        for (std::size_t i = 4; i < kNotifyPacketSize; ++i) {
            zeros = zeros && reply[i] == 0;
        }
        FUZZ_CHECK(zeros && (ReadLe32(reply) == kNotifyMagic || ReadLe32(reply) == 0),
                   "the presence reply");
    }
    FUZZ_CHECK(replies == (answered ? 1 : 0), "only type 0 is answered, once");
    std::vector<std::string> rows = TakeStoreRows(g_store);
    FUZZ_CHECK(rows.size() == 1, "one line per datagram");
    CheckLogRows(rows);
    return 0;
}
