// One read transfer: the rest of a transfer whose requester has acknowledged
// its first packet runs on a thread of its own.
#pragma once

#include <chrono>
#include <memory>

#include "tftp/pending_transfers.h"
#include "tftp/request_block.h"
#include "tftp/tftp_options.h"

// Starts a detached thread that sends the rest of `transfer`, logs its lines
// and closes its socket and file, and counts it out of g_runningTransfers as
// it ends. Returns true when the thread took `transfer` over (it is then
// null); false with errno set when no thread could be started. Listener only.
bool StartProvenTransfer(std::unique_ptr<CPendingTransfer>& transfer,
                         std::chrono::steady_clock::duration roundTrip);

// Transfer threads ended since the process started. Any thread.
unsigned TransfersEnded();

// The longest wait a requester can ask for with the timeout option.
inline constexpr int kMaxReplyWaitCapMs = static_cast<int>(kMaxTimeoutSeconds) * 1000;

// Answers the request in `request` on `sock`, a socket of its own connected to
// the requester, all in the calling thread: parses it, opens the file below
// the served directory and sends it, or the ERROR that it gets. No wait for a
// reply lasts longer than `maxReplyWaitMs` (the requester's timeout option is
// cut to it), so tests and fuzz targets can drive a transfer without its real
// waits. Returns -20 when the file was refused or could not be opened, else 0.
// Leaves `sock` open.
int AnswerRequest(SocketHandle sock, const RequestBlock& request,
                  int maxReplyWaitMs = kMaxReplyWaitCapMs);
