/*
 * Reads TFTP request and reply datagrams and writes DATA and ERROR headers into buffers the caller
 * owns, with every 16-bit field in network (big-endian) order. ParseRequest walks a request as an
 * opcode, a NUL-terminated name, a NUL-terminated mode and then the option bytes. FindTerminator
 * bounds each search by the datagram's length, so nothing is read past it. The name, mode and
 * options it returns point into the datagram, which must outlive them.
 */
#include "tftp/tftp_packets.h"

#include <cstring>

namespace {

uint16_t ReadBigEndian16(const uint8_t* bytes) {
    return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
}

void WriteBigEndian16(uint8_t* bytes, uint16_t value) {
    bytes[0] = static_cast<uint8_t>(value >> 8);
    bytes[1] = static_cast<uint8_t>(value & 0xFF);
}

// The end of a NUL-terminated string that starts at `from`, or null when no
// NUL comes before `end`.
const uint8_t* FindTerminator(const uint8_t* from, const uint8_t* end) {
    // With a datagram of exactly 2 bytes, the name search starts at `end` and finds nothing,
    // giving NameUnterminated.
    if (from >= end) {
        return nullptr;
    }
    return static_cast<const uint8_t*>(std::memchr(from, 0, static_cast<std::size_t>(end - from)));
}

}  // namespace

ERequestShape ParseRequest(const uint8_t* datagram, std::size_t length, CTftpRequest* request) {
    *request = CTftpRequest{};
    if (length < 2) {
        return ERequestShape::TooShort;
    }
    request->m_opcode = ReadBigEndian16(datagram);
    const uint8_t* end = datagram + length;
    const uint8_t* nameEnd = FindTerminator(datagram + 2, end);
    if (!nameEnd) {
        return ERequestShape::NameUnterminated;
    }
    request->m_szName = reinterpret_cast<const char*>(datagram + 2);
    const uint8_t* modeEnd = FindTerminator(nameEnd + 1, end);
    // A write request whose mode is missing or unterminated still counts as Complete, with
    // m_szMode null and m_options empty.
    if (modeEnd) {
        request->m_szMode = reinterpret_cast<const char*>(nameEnd + 1);
        // When the mode's NUL is the datagram's last byte, this span is empty.
        request->m_options = {modeEnd + 1, end};
    } else if (request->m_opcode == kOpcodeRrq) {
        return ERequestShape::ModeUnterminated;
    }
    return ERequestShape::Complete;
}

void WriteDataHeader(uint8_t* packet, uint32_t block) {
    WriteBigEndian16(packet, kOpcodeData);
    // Block numbers wrap at 16 bits: block 65536 is written as 0 and block 65537 as 1.
    WriteBigEndian16(packet + 2, static_cast<uint16_t>(block & 0xFFFF));
}

std::size_t WriteErrorPacket(std::span<uint8_t> packet, uint16_t code, const char* text) {
    if (packet.size() < 5) {
        return 0;
    }
    WriteBigEndian16(packet.data(), kOpcodeError);
    WriteBigEndian16(packet.data() + 2, code);
    std::size_t textLength = std::strlen(text);
    // The 5 fixed bytes are opcode, code and the closing NUL. A 16-byte packet and a 20-character
    // text keep 11 characters, and 16 is returned.
    if (textLength > packet.size() - 5) {
        textLength = packet.size() - 5;
    }
    std::memcpy(packet.data() + 4, text, textLength);
    packet[4 + textLength] = 0;
    return 5 + textLength;
}

bool DecodeReply(const uint8_t* reply, std::size_t length, uint16_t* opcode, uint16_t* block) {
    if (length < 4) {
        return false;
    }
    *opcode = ReadBigEndian16(reply);
    *block = ReadBigEndian16(reply + 2);
    return true;
}
