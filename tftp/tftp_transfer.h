// One read transfer: the worker that answers one datagram taken on port 69.
#pragma once

#include "tftp/request_block.h"

// How long the worker waits for the requester's reply to a DATA packet before
// it sends that packet again, and how many such waits in a row end the
// transfer (a requester silent for about 10 seconds has gone away).
inline constexpr int kReplyWaitMs = 2000;
inline constexpr int kMaxReplyWaits = 5;

// Thread entry for one datagram: takes ownership of `block` and frees it.
// Serves a read request of a file below the served directory in 512-byte
// blocks from a port of its own, and logs every step. Returns -10 when no
// socket to the requester could be set up, -20 when the file was refused or
// could not be opened, else 0. Runs on a transfer thread of its own.
int TftpTransferThread(RequestBlock* block);

// Throws away every datagram waiting on `sock` without blocking.
// Called by the transfer thread that owns the socket.
void DrainSocket(int sock);
