// One datagram taken on port 69, handed from the listener to its transfer.
#pragma once

#include <cstddef>

#include "platform/net_address.h"

// The largest TFTP packet: a 4-byte header and 512 bytes of data.
inline constexpr std::size_t kTftpMaxPacket = 516;

// One datagram as the listener received it. The received length travels
// with the datagram, so nothing ever reads bytes that did not arrive.
// The sender is held whole, IPv4 or IPv6 (a sockaddr_storage where an IPv4
// sockaddr_in would do for an IPv4-only server): the block is larger for it.
struct RequestBlock {
    sockaddr_storage m_from;                   // the sender, as recvfrom wrote it
    unsigned char m_datagram[kTftpMaxPacket];  // the datagram's bytes
    std::size_t m_length;                      // how many of them were received
};
