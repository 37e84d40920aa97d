// The 20-byte datagram of the notification protocol on port 9978, for requests
// and for the reply to type 0. Its integers are little-endian on the wire.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kNotifyPacketSize = 20;
// "MVRT" read as one little-endian 32-bit word.
inline constexpr uint32_t kNotifyMagic = 0x5452564D;

// A request as received, its integers decoded. Layout on the wire: magic at
// offset 0, type at 4, value at 8, 8 reserved bytes at 12 (never read).
struct NotifyPacket {
    uint32_t magic = 0;
    uint32_t type = 0;
    int32_t value = 0;
};

// Reads the little-endian 32-bit word at bytes[0..3], whatever the host order.
// Safe to call from any thread.
uint32_t ReadLe32(const uint8_t* bytes);

// Writes `word` little-endian into bytes[0..3]. Safe to call from any thread.
void WriteLe32(uint8_t* bytes, uint32_t word);

// Decodes one received datagram. Only a datagram of exactly 20 bytes is a
// packet: a shorter one does not cover its fields and gives false, as a wrong
// magic does. Safe to call from any thread.
bool DecodeNotifyPacket(const uint8_t* bytes, std::size_t length, NotifyPacket* packet);

// Fills the 20-byte reply to type 0: "MVRT" and 16 zero bytes when the image is
// present, 20 zero bytes when it is not. Safe to call from any thread.
void BuildPresenceReply(bool imagePresent, uint8_t reply[kNotifyPacketSize]);
