/*
 * Builds notification packets and waits for the service to catch up with a peer's earlier
 * datagrams. The ExpectedText overloads pass their arguments to FormatLibraryString of the default
 * language library, so each overload fixes the types printf receives.
 */
#include "tests/support/notify_peer.h"

namespace {

// Writes the low byte first: 0x01020304 gives 04 03 02 01.
void PutLe32(Bytes* bytes, std::size_t offset, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        (*bytes)[offset + static_cast<std::size_t>(i)] = static_cast<uint8_t>(word >> (8 * i));
    }
}

}  // namespace

Bytes MakeNotifyPacket(uint32_t type, uint32_t value, uint32_t magic) {
    // Bytes 12 to 19 keep the 0xA5 filler.
    Bytes bytes(20, 0xA5);
    PutLe32(&bytes, 0, magic);
    PutLe32(&bytes, 4, type);
    PutLe32(&bytes, 8, value);
    return bytes;
}

bool WaitUntilHandled(const CNotifyPeer& probe) {
    if (!probe.Send(MakeNotifyPacket(0, 0))) {
        return false;
    }
    Bytes answer;
    // Only a 20-byte answer within 5000 ms counts as handled.
    return probe.Receive(&answer, nullptr, 5000) && answer.size() == 20;
}

std::optional<std::string> ExpectedText(uint32_t id) {
    return FormatLibraryString(id);
}

std::optional<std::string> ExpectedText(uint32_t id, const char* peer) {
    return FormatLibraryString(id, peer);
}

std::optional<std::string> ExpectedText(uint32_t id, const char* peer, int32_t value) {
    return FormatLibraryString(id, peer, value);
}

std::optional<std::string> ExpectedText(uint32_t id, const char* peer, uint32_t type,
                                        int32_t value) {
    return FormatLibraryString(id, peer, type, value);
}

std::optional<std::string> ExpectedText(uint32_t id, int error) {
    return FormatLibraryString(id, error);
}
