// One datagram taken on port 69, handed from the listener to its transfer.
#pragma once

#include <netinet/in.h>

#include <cstddef>

struct CTransferTicket;

// The largest TFTP packet: a 4-byte header and 512 bytes of data.
inline constexpr std::size_t kTftpMaxPacket = 516;

// A heap block from the listener to one transfer thread, which owns and frees
// it. The received length travels with the datagram, so the transfer never
// reads bytes that did not arrive.
struct RequestBlock {
    sockaddr_in m_from;                        // the sender, as recvfrom wrote it
    unsigned char m_datagram[kTftpMaxPacket];  // the datagram's bytes
    std::size_t m_length;                      // how many of them were received
    CTransferTicket* m_pTicket;                // its place among transfers in flight, or null
};
