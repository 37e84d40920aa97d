// The block cycle of one read transfer: DATA out, a window of blocks at a
// time, until the requester has acknowledged the last one.
#pragma once

#include <cstdint>
#include <span>

#include "tftp/block_reader.h"
#include "tftp/transfer_params.h"

struct CTransferTicket;

// Sends the file behind `reader` on the socket `sock`, which is connected to
// the requester, with the block size, window and reply wait of `params`.
// When `oack` is not empty it goes out first and the data waits for its ACK 0.
// Logs how the transfer ended (complete, abandoned, or refused by the
// requester); a file that cannot be read is answered with an ERROR packet.
// `ticket` is the transfer's place among those in flight (null: none): the
// first ACK marks it acknowledged, and a transfer cut short while it waits
// answers "busy" and ends without a line of its own.
// Called by the transfer thread that owns the socket.
void SendFile(int sock, CBlockReader* reader, const CTransferParams& params,
              std::span<const uint8_t> oack, const char* szPath, CTransferTicket* ticket = nullptr);
