/*
 * Turns a received 20-byte datagram into its magic, type and value, and builds the 20-byte reply.
 * Words are read and written byte by byte in little-endian order, so the host's own byte order
 * never matters.
 */
#include "notify/notify_packet.h"

#include <cstring>

uint32_t ReadLe32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void WriteLe32(uint8_t* bytes, uint32_t word) {
    bytes[0] = static_cast<uint8_t>(word);
    bytes[1] = static_cast<uint8_t>(word >> 8);
    bytes[2] = static_cast<uint8_t>(word >> 16);
    bytes[3] = static_cast<uint8_t>(word >> 24);
}

bool DecodeNotifyPacket(const uint8_t* bytes, std::size_t length, NotifyPacket* packet) {
    if (length != kNotifyPacketSize) {
        return false;
    }
    packet->magic = ReadLe32(bytes);
    if (packet->magic != kNotifyMagic) {
        return false;
    }
    packet->type = ReadLe32(bytes + 4);
    // The wire word is taken as signed, so the bytes FF FF FF FF give a value of -1.
    packet->value = static_cast<int32_t>(ReadLe32(bytes + 8));
    return true;
}

void BuildPresenceReply(bool imagePresent, uint8_t reply[kNotifyPacketSize]) {
    std::memset(reply, 0, kNotifyPacketSize);
    if (imagePresent) {
        WriteLe32(reply, kNotifyMagic);
    }
}
