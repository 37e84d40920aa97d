// The block cycle of one upload: DATA in, ACK out, until the device's last
// (short) block, then the file gets its name.
#pragma once

#include <cstdint>
#include <span>

#include "platform/net_address.h"
#include "platform/socket_handle.h"
#include "platform/upload_file.h"
#include "tftp/running_transfers.h"
#include "tftp/transfer_params.h"
#include "tftp/transfer_progress.h"

// After the ACK of the last block the transfer stays this long, whatever the
// timeout option says, to acknowledge that block again should the device send
// it again (its ACK was lost): a stored file is never reported to the device
// as failed.
inline constexpr int kUploadLingerMs = 6000;

// Receives the file that the device behind `sock` (connected to it) sends,
// from `firstData` (its DATA 1, already received) on, into `upload`, with the
// block size, window and reply wait of `params`, and names it once the last
// block has arrived. When the device announced its size (tsize, echoed in the
// OACK; -1 when not), the upload must have exactly that many bytes: one that
// goes past it is stopped with ERROR 3, one that ends short of it or past it
// with ERROR 0, and nothing is stored. A stop of the program (UploadsStopping)
// ends it with IDS_UPLOAD_STOPPED. Logs how it ended; anything but a stored file leaves
// nothing behind. `upload` is closed in any case. The bytes taken and where
// the upload stands go to `progress`. `hold`, when given, is released once
// the last block is acknowledged, before the linger. Called by the transfer
// thread that owns the socket.
void ReceiveFile(SocketHandle sock, CUploadFile* upload, const CTransferParams& params,
                 int64_t announcedSize, std::span<const uint8_t> firstData,
                 const sockaddr_storage& peer, const char* szPath,
                 CProgressPlace progress = CProgressPlace(), CRequesterHold* hold = nullptr);
