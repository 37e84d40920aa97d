// A device on the notification port for tests: a UDP socket on loopback, the
// packets it sends, and the lines the program logs for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/lang_strings.h"
#include "tests/support/log_messages.h"
#include "tests/support/udp_peer.h"

// A 20-byte packet: `magic`, `type` and `value` little-endian, and reserved
// bytes that are not zero (a server must not read them).
Bytes MakeNotifyPacket(uint32_t type, uint32_t value, uint32_t magic = 0x5452564D);

// A device: a UDP socket bound to 127.0.0.1 on a port the system picks,
// sending to the notification port unless told otherwise.
class CNotifyPeer : public CUdpPeer {
  public:
    CNotifyPeer() : CUdpPeer(9978) {}
};

// Sends a type-0 request from `probe` and waits for its answer. The service
// handles datagrams in order, so once the answer is back every datagram sent
// before it has been handled and any reply to it has been queued.
bool WaitUntilHandled(const CNotifyPeer& probe);

// The text the program logs for string `id` filled with `args`, or nothing when
// the library does not hold the string.
std::optional<std::string> ExpectedText(uint32_t id);
std::optional<std::string> ExpectedText(uint32_t id, const char* peer);
std::optional<std::string> ExpectedText(uint32_t id, const char* peer, int32_t value);
std::optional<std::string> ExpectedText(uint32_t id, const char* peer, uint32_t type,
                                        int32_t value);
std::optional<std::string> ExpectedText(uint32_t id, int error);
