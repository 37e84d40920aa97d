// Bound UDP endpoints: the two listeners' ports and each transfer's own.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <span>

#include "tftp/request_block.h"

// Creates an IPv4 UDP socket bound to every local address and `port` (host
// order), and sets its blocking mode: `nonBlocking` 1 makes it non-blocking.
// Port 0 lets the system pick a free port. Returns the socket (0 or more), -5
// when no socket can be created, -10 when the bind fails (the socket is then
// closed, errno kept). Safe to call from any thread.
int OpenUdpPort(int port, unsigned long nonBlocking);

enum class EPortWait {
    Readable,  // a datagram is waiting
    Quiet,     // the time passed (or a signal broke the wait) with nothing to read
    Failed,    // the wait itself failed; errno says why
};

// The listeners' wait: at most `timeoutMs` for a datagram on `sock`, so that
// the caller can look at its stop flag between waits. Called by the thread
// that owns the socket.
EPortWait WaitForDatagram(int sock, int timeoutMs);

// Receives one datagram into `buffer`, its sender into `from`. Returns its
// length, or -1 with the reason in `*error`; a datagram longer than the buffer
// is a failed receive with EMSGSIZE and is discarded whole. Called by the
// thread that owns the socket.
ssize_t ReceiveDatagram(int sock, std::span<uint8_t> buffer, sockaddr_in* from, int* error);

// Asks for a receive queue of `bytes` on `sock`: beyond the system's limit
// for users where the process may (CAP_NET_ADMIN), else up to that limit.
// Returns the bytes the system granted (it counts its own overhead in them).
int GrowReceiveQueue(int sock, int bytes);

// Makes every later ReceiveBatch on `sock` report the datagrams the system
// dropped because its receive queue was full. False where it cannot.
bool CountQueueDrops(int sock);

// One datagram of a batch.
struct CReceivedDatagram {
    RequestBlock m_block;
    bool m_bTooLong;  // longer than a TFTP packet: its bytes are not to be used
};

// Receives what is queued on the non-blocking `sock`, up to out.size()
// datagrams, in one call. Returns how many (0 when none is queued), or -1 with
// the reason in `*error`. `*queueDrops` is set to the system's running count
// of datagrams dropped on this socket, when CountQueueDrops made it report
// one and a datagram came with it (else left alone).
int ReceiveBatch(int sock, std::span<CReceivedDatagram> out, uint32_t* queueDrops, int* error);
