// A device on the notification port for tests: a UDP socket on loopback, the
// packets it sends, and the lines the program logs for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A 20-byte packet: `magic`, `type` and `value` little-endian, and reserved
// bytes that are not zero (a server must not read them).
Bytes MakeNotifyPacket(uint32_t type, uint32_t value, uint32_t magic = 0x5452564D);

// A UDP socket bound to 127.0.0.1 on a port the system picks.
class CNotifyPeer {
  public:
    CNotifyPeer();
    ~CNotifyPeer();
    CNotifyPeer(const CNotifyPeer&) = delete;
    CNotifyPeer& operator=(const CNotifyPeer&) = delete;

    bool Send(const Bytes& datagram, uint16_t port = 9978) const;
    // Waits up to `timeoutMs` for one datagram; false on time-out.
    bool Receive(Bytes* datagram, uint16_t* fromPort, int timeoutMs) const;
    // True when a datagram is already queued, without waiting.
    bool HasPending() const;

  private:
    int m_sock = -1;
};

// Sends a type-0 request from `probe` and waits for its answer. The service
// handles datagrams in order, so once the answer is back every datagram sent
// before it has been handled and any reply to it has been queued.
bool WaitUntilHandled(const CNotifyPeer& probe);

// String `id` of the language library next to the program under test, or
// nothing when the library does not hold it.
std::optional<std::string> LibraryString(uint32_t id);

// The text the program logs for string `id` filled with `args`, or nothing when
// the library does not hold the string.
std::optional<std::string> ExpectedText(uint32_t id);
std::optional<std::string> ExpectedText(uint32_t id, const char* peer);
std::optional<std::string> ExpectedText(uint32_t id, const char* peer, int32_t value);
std::optional<std::string> ExpectedText(uint32_t id, const char* peer, uint32_t type,
                                        int32_t value);
std::optional<std::string> ExpectedText(uint32_t id, int error);

// The messages of a log file's lines: each line with its 22-character
// timestamp and its CR LF taken off.
std::vector<std::string> LogMessages(const std::string& logText);
