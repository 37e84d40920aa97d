/*
 * Builds an ICMP port-unreachable message byte by byte and sends it over a raw ICMP socket. The
 * message embeds an IPv4 header and a UDP header that name a datagram between two loopback ports.
 * Checksum and Put16 fill the fields in network byte order.
 */
#include "tests/tftp/forged_icmp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>

namespace {

// The Internet checksum of `length` bytes.
uint16_t Checksum(const uint8_t* bytes, std::size_t length) {
    uint32_t sum = 0;
    // Sums big-endian 16-bit words and counts an odd last byte as the high byte of a zero-padded
    // word. Carries are then folded back in: 0x1FFFE folds to 0xFFFF.
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    }
    if (length % 2) {
        sum += static_cast<uint32_t>(bytes[length - 1] << 8);
    }
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

void Put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value & 0xFF);
}

}  // namespace

bool SendForgedPortUnreachable(uint16_t fromPort, uint16_t toPort) {
    // ICMP header (8), the reported datagram's IP header (20) and the first
    // 8 bytes of its UDP part, its header.
    uint8_t packet[8 + 20 + 8] = {};
    packet[0] = 3;  // destination unreachable
    packet[1] = 3;  // port unreachable
    uint8_t* ip = packet + 8;
    ip[0] = 0x45;  // IPv4, 20-byte header
    // The reported total length claims 4 payload bytes after the headers, bytes the report itself
    // does not carry.
    Put16(ip + 2, 20 + 8 + 4);
    ip[8] = 64;  // TTL
    ip[9] = IPPROTO_UDP;
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    const auto* address = reinterpret_cast<const uint8_t*>(&loopback);
    for (int i = 0; i < 4; ++i) {
        ip[12 + i] = address[i];
        ip[16 + i] = address[i];
    }
    // The header checksum field is still zero here, as the checksum requires.
    Put16(ip + 10, Checksum(ip, 20));
    uint8_t* udp = ip + 20;
    Put16(udp, fromPort);
    Put16(udp + 2, toPort);
    Put16(udp + 4, 8 + 4);
    // The ICMP checksum covers the whole message, so it is computed last, once every other field
    // is set.
    Put16(packet + 2, Checksum(packet, sizeof packet));

    // Without IP_HDRINCL, the kernel adds the outer IP header in front of this ICMP message.
    int sock = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (sock < 0) {
        return false;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = loopback;
    ssize_t sent =
        sendto(sock, packet, sizeof packet, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(sock);
    // A short send counts as not sent.
    return sent == static_cast<ssize_t>(sizeof packet);
}
