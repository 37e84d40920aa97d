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
// A request's sender address is not proven until it acknowledges something:
// until then the first packet (DATA 1 or the OACK) goes out at most twice, so
// a forged request makes this server send little more than it received.
inline constexpr int kMaxFirstWaits = 2;

struct CTransferParams {
    std::size_t m_blockSize = kTftpBlockSize;  // data bytes of every DATA but the last
    std::size_t m_windowSize = 1;              // DATA packets sent before an ACK is awaited
    int m_replyWaitMs = kReplyWaitMs;          // one wait for a reply
};
