// A datagram taken on port 69 made into a read transfer ready to go out: the
// request parsed, its name checked, its file opened and its options answered.
#pragma once

#include "platform/socket_handle.h"
#include "tftp/refusal_gate.h"
#include "tftp/request_block.h"
#include "tftp/request_path.h"
#include "tftp/tftp_options.h"

// A read request whose file is open, with what the transfer runs with.
struct CPreparedRead {
    sockaddr_storage m_requester{};
    int m_file = -1;  // owned: whoever takes it closes it
    char m_szPath[kFullPathCapacity] = "";
    std::size_t m_nameOffset = 0;  // where the requested name begins in m_szPath
    long long m_fileSize = -1;     // a read's file size, -1 when it has none to tell
    CNegotiation m_negotiation;    // its m_params hold the reply wait to use
};

enum class EPrepared {
    Ready,     // *prepared holds the open file; nothing has been logged yet
    Answered,  // no read transfer: what was due has been logged and sent
    Refused,   // the file was refused or could not be opened: logged and answered
};

// Reads the datagram in `request`. A read request for a file below the
// served directory that can be read is Ready, with its file open, its
// options answered (when the user switched them on) and its reply wait cut
// to `maxReplyWaitMs`. Anything else is logged and, where it is due, answered
// with an ERROR on `sock`, a socket of its own connected to the requester;
// with a `gate`, the gate decides which refusals get their lines and sends
// their ERROR itself (`sock` is not used then). Safe to call from any thread
// without a gate, from the gate's own thread with one.
EPrepared PrepareRead(SocketHandle sock, const RequestBlock& request, int maxReplyWaitMs,
                      CPreparedRead* prepared, CRefusalGate* gate = nullptr);

// BuildRequestPath into `prepared`, which also learns where the requested
// name begins in its path. Safe to call from any thread.
ERequestPath BuildPreparedPath(const char* szServeDir, const char* szName, CPreparedRead* prepared);

// Logs the lines that start a prepared read transfer: the request taken, the
// file being sent and the options accepted. Safe to call from any thread.
void LogReadStart(const CPreparedRead& prepared);
