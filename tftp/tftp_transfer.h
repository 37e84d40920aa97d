// One read transfer: the worker that answers one datagram taken on port 69.
#pragma once

#include "tftp/request_block.h"
#include "tftp/tftp_options.h"
#include "tftp/transfer_params.h"

// Thread entry for one datagram: takes ownership of `block` and frees it.
// Serves a read request of a file below the served directory from a port of
// its own, in 512-byte blocks in lock step unless the requester's options are
// answered, and logs every step. Returns -10 when no
// socket to the requester could be set up, -20 when the file was refused or
// could not be opened, else 0. Runs on a transfer thread of its own.
int TftpTransferThread(RequestBlock* block);

// The longest wait a requester can ask for with the timeout option.
inline constexpr int kMaxReplyWaitCapMs = static_cast<int>(kMaxTimeoutSeconds) * 1000;

// Answers the request in `request` on `sock`, a socket of its own connected to
// the requester: parses it, opens the file below the served directory and
// sends it, or the ERROR that it gets. No wait for a reply lasts longer than
// `maxReplyWaitMs` (the requester's timeout option is cut to it), so tests and
// fuzz targets can drive a transfer without its real waits. Returns -20 when
// the file was refused or could not be opened, else 0. Leaves `sock` open.
// Called by the thread that owns the socket.
int AnswerRequest(int sock, const RequestBlock& request, int maxReplyWaitMs = kMaxReplyWaitCapMs);
