// The block cycle of one read transfer: DATA out, a window of blocks at a
// time, until the requester has acknowledged the last one.
#pragma once

#include <cstdint>
#include <span>

#include "platform/socket_handle.h"
#include "tftp/block_reader.h"
#include "tftp/transfer_params.h"
#include "tftp/transfer_progress.h"

#include <chrono>

// Sends the file behind `reader` on the socket `sock`, which is connected to
// the requester, with the block size, window and reply wait of `params`.
// When `oack` is not empty it goes out first and the data waits for its ACK 0.
// Logs how the transfer ended (complete, abandoned, or refused by the
// requester); a file that cannot be read, or that has become shorter than it
// was at the start, is answered with an ERROR packet.
// Called by the transfer thread that owns the socket.
void SendFile(SocketHandle sock, CBlockReader* reader, const CTransferParams& params,
              std::span<const uint8_t> oack, const char* szPath);

// Where a transfer stands when the block cycle takes it over.
struct CSendStart {
    // The OACK, when options were answered (else empty).
    std::span<const uint8_t> m_oack;
    // The first packet has already gone out and been acknowledged: the OACK
    // with ACK 0, or, without an OACK, DATA 1 (a whole block) with ACK 1, and
    // the reader then stands at block 2.
    bool m_bFirstAcknowledged = false;
    // The round trip of that first packet, zero when unknown.
    std::chrono::steady_clock::duration m_firstRoundTrip{};
    // Duplicate ACKs that arrived before: logged and counted with the rest.
    int m_duplicateAcks = 0;
    // Where the transfer shows how far it has got (none by default).
    CProgressPlace m_progress;
    // The file's size as the transfer began, -1 when unknown: a file that
    // ends short of it has become shorter meanwhile.
    long long m_fileSize = -1;
};

// How a read transfer whose last line is `id` (the line of a complete
// transfer, or of one abandoned) shows in the progress table.
ETransferState OutcomeOfEndLine(uint32_t id);

// SendFile from `start` on.
void SendFileFrom(SocketHandle sock, CBlockReader* reader, const CTransferParams& params,
                  const CSendStart& start, const char* szPath);
