// A write request taken on port 69 made into an upload ready to start: the
// request parsed, its name checked, its file begun (without a name yet) and
// its options answered. Only when the user switched uploads on.
#pragma once

#include <cstdint>

#include "platform/socket_handle.h"
#include "platform/upload_file.h"
#include "tftp/read_request.h"
#include "tftp/request_block.h"

// The largest upload: 4 GiB. A device that sends more is stopped with ERROR 3
// and nothing of it is kept.
inline constexpr int64_t kMaxUploadBytes = int64_t{4} << 30;

// Reads the write request in `request`. A name below the served directory
// that does not exist yet, in a folder that exists, is Ready: `*upload`
// holds its file, `prepared` the requester, the path and the options
// answered (when the user switched them on), with its reply wait cut to
// `maxReplyWaitMs`. Anything else is logged and answered with an ERROR on
// `sock`, a socket of its own connected to the requester: 6 for a name that
// exists, 1 for a missing folder, 2 for a name that is not allowed, 3 for an
// announced size with no room. A Ready upload counts among the uploads under
// way (EnterUpload) until its file closes. With a `gate`, the gate decides
// which refusals get their lines and sends their ERROR itself (`sock` is not
// used then). Safe to call from any thread without a gate, from the gate's
// own thread with one.
EPrepared PrepareWrite(SocketHandle sock, const RequestBlock& request, int maxReplyWaitMs,
                       CPreparedRead* prepared, CUploadFile* upload, CRefusalGate* gate = nullptr);

// Logs the lines that start an upload: the request and the options accepted.
// Safe to call from any thread.
void LogUploadStart(const CPreparedRead& prepared);
