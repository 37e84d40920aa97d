// What shapes one read transfer: its block size, its window and its wait for
// the requester. The defaults are plain lock-step TFTP.
#pragma once

#include <cstddef>

#include "tftp/tftp_packets.h"

// How long the worker waits for the requester's reply before it sends what is
// unacknowledged again, and how many such waits in a row end the transfer (a
// requester silent for about 10 seconds has gone away).
inline constexpr int kReplyWaitMs = 2000;
inline constexpr int kMaxReplyWaits = 5;

struct CTransferParams {
    std::size_t m_blockSize = kTftpBlockSize;  // data bytes of every DATA but the last
    std::size_t m_windowSize = 1;              // DATA packets sent before an ACK is awaited
    int m_replyWaitMs = kReplyWaitMs;          // one wait for a reply
};
