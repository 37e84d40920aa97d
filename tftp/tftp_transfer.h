// One read transfer: the worker that answers one datagram taken on port 69.
#pragma once

#include "tftp/request_block.h"
#include "tftp/transfer_params.h"

// Thread entry for one datagram: takes ownership of `block` and frees it.
// Serves a read request of a file below the served directory from a port of
// its own, in 512-byte blocks in lock step unless the requester's options are
// answered, and logs every step. Returns -10 when no
// socket to the requester could be set up, -20 when the file was refused or
// could not be opened, else 0. Runs on a transfer thread of its own.
int TftpTransferThread(RequestBlock* block);
