// TFTP packets as bytes: reading a request, writing DATA and ERROR, reading a
// reply. Plain functions over byte spans; no sockets here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr std::size_t kTftpBlockSize = 512;
inline constexpr std::size_t kTftpHeaderSize = 4;

inline constexpr uint16_t kOpcodeRrq = 1;
inline constexpr uint16_t kOpcodeWrq = 2;
inline constexpr uint16_t kOpcodeData = 3;
inline constexpr uint16_t kOpcodeAck = 4;
inline constexpr uint16_t kOpcodeError = 5;
inline constexpr uint16_t kOpcodeOack = 6;

enum class ERequestShape {
    Complete,          // opcode and a name that ends within the datagram (and a mode, for a RRQ)
    TooShort,          // fewer than 2 bytes: no opcode
    NameUnterminated,  // the name runs to the end of the datagram without its NUL
    ModeUnterminated,  // a RRQ whose mode is missing or has no NUL within the datagram
};

struct CTftpRequest {
    uint16_t m_opcode = 0;
    const char* m_szName = nullptr;  // points into the datagram; NUL-terminated when set
    const char* m_szMode = nullptr;  // null unless the shape is Complete and a mode ended
    // The bytes after the mode's NUL: a read request's options, name and value
    // pairs. Empty when there is no mode or nothing follows it.
    std::span<const uint8_t> m_options;
};

// Reads a request datagram of `length` bytes without looking past them. The
// opcode is filled in whenever there are 2 bytes; the name whenever it ends
// within the datagram. Only a read request must also carry a terminated mode.
// Safe to call from any thread.
ERequestShape ParseRequest(const uint8_t* datagram, std::size_t length, CTftpRequest* request);

// Writes the DATA header for `block` (its low 16 bits) into packet[0..3].
// Safe to call from any thread.
void WriteDataHeader(uint8_t* packet, uint32_t block);

// Writes an ERROR packet: opcode 5, `code`, `text` and its NUL, into `packet`
// (at least 5 bytes); a text too long for it is cut. Returns the packet's
// length, 0 when not even the empty packet fits. Safe to call from any thread.
std::size_t WriteErrorPacket(std::span<uint8_t> packet, uint16_t code, const char* text);

// Reads the opcode and the block number of a reply to a DATA packet. Returns
// false for a datagram under 4 bytes, which holds neither.
// Safe to call from any thread.
bool DecodeReply(const uint8_t* reply, std::size_t length, uint16_t* opcode, uint16_t* block);
