// Read-request options (block size, transfer size, time-out, window size):
// which of them this server accepts, and the OACK packet that says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tftp/request_block.h"
#include "tftp/send_window.h"
#include "tftp/tftp_packets.h"
#include "tftp/transfer_params.h"

inline constexpr std::size_t kMinBlockSize = 8;
// The largest block whose DATA packet, with its UDP and IP headers, still fits
// a 64 KiB IP datagram.
inline constexpr std::size_t kMaxBlockSize = 65464;
inline constexpr uint64_t kMaxTimeoutSeconds = 255;
// A transfer keeps every block of its window until it is acknowledged; the
// window a requester asks for is cut to what fits into this many bytes.
inline constexpr std::size_t kWindowBufferBytes = 1024 * 1024;

// An OACK echoes the option names as the request spelled them (at most the
// request's own bytes) with values of at most 20 digits.
inline constexpr std::size_t kOackCapacity = kTftpHeaderSize + kTftpMaxPacket + 4 * 21;
// "blksize N, windowsize N, tsize N, timeout N" with the longest values.
inline constexpr std::size_t kAcceptedTextCapacity = 128;

struct CNegotiation {
    CTransferParams m_params;      // what the transfer runs with
    std::size_t m_oackLength = 0;  // 0 when no option was accepted: no OACK
    uint8_t m_oack[kOackCapacity];
    // The accepted options for the log, "blksize 1468, windowsize 16".
    char m_szAccepted[kAcceptedTextCapacity] = "";
    // The size a device announced for its upload (tsize), -1 when it did not.
    int64_t m_declaredSize = -1;
};

// Which end of the data the server is: it sends a file (read requests) or
// receives one (write requests, where tsize is the device's to announce).
enum class EOptionSide { Send, Receive };

// Answers the name/value pairs that follow a read request's mode. Names and
// values are read without regard to case, values as decimal numbers; unknown,
// repeated and malformed options are left out. `fileSize` is the size of the
// file to send, or -1 when it has none to tell; tsize is answered only for a
// size above 0. Receiving, tsize is the device's announced size, echoed
// when above 0 and kept in m_declaredSize.
// Safe to call from any thread.
void NegotiateOptions(std::span<const uint8_t> options, int64_t fileSize, CNegotiation* result,
                      EOptionSide side = EOptionSide::Send);
