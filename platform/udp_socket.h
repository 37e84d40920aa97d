// UDP sockets: the two listeners' ports and each transfer's own, with every
// call the service makes on them. The rest of the program names no system
// socket call.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/net_address.h"
#include "platform/socket_handle.h"

// The error numbers the calls below report (in errno, or in `*error`) that
// callers act on: the system's own numbers, so log lines show them as the
// system gives them.
#ifdef _WIN32
inline constexpr int kDatagramTooLong = WSAEMSGSIZE;    // longer than the buffer
inline constexpr int kPeerUnreachable = WSAECONNRESET;  // an ICMP report of the peer
inline constexpr int kSocketInterrupted = WSAEINTR;     // the call was broken off
#else
inline constexpr int kDatagramTooLong = EMSGSIZE;
inline constexpr int kPeerUnreachable = ECONNREFUSED;
inline constexpr int kSocketInterrupted = EINTR;
#endif

// Creates an IPv4 UDP socket bound to every local address and `port` (host
// order), and sets its blocking mode: `nonBlocking` 1 makes it non-blocking.
// Port 0 lets the system pick a free port. Returns 0 with the socket in
// `*opened`; -5 when no socket can be created, -10 when the bind fails (the
// socket is then closed, errno kept), `*opened` left empty. Safe to call from
// any thread.
int OpenUdpPort(int port, unsigned long nonBlocking, CSocket* opened);
// The same for IPv6: every local IPv6 address, IPv6 only (IPV6_V6ONLY), so
// that the IPv4 socket on the same port keeps IPv4's datagrams to itself.
int OpenUdpPort6(int port, unsigned long nonBlocking, CSocket* opened);
// OpenUdpPort or OpenUdpPort6, for the family of `peer`.
int OpenUdpPortFor(const sockaddr_storage& peer, int port, unsigned long nonBlocking,
                   CSocket* opened);
// The same on `local`: one address (and port, 0 for any) only.
int OpenUdpSocketAt(const sockaddr_in& local, unsigned long nonBlocking, CSocket* opened);
// The same on a local address of either family (an IPv6 one for IPv6 only).
int OpenUdpSocketAt(const sockaddr_storage& local, unsigned long nonBlocking, CSocket* opened);

// The address and port `sock` is bound to; false with errno set when unknown.
bool GetLocalAddress(SocketHandle sock, sockaddr_in* local);
// The same for a socket of either family.
bool GetLocalAddress(SocketHandle sock, sockaddr_storage* local);

// Connects `sock` to `peer`, so that only its datagrams arrive and sends go
// to it. False with errno set when it cannot. Any thread.
bool ConnectSocket(SocketHandle sock, const sockaddr_in& peer);
// The same for a peer of either family (the socket's own).
bool ConnectSocket(SocketHandle sock, const sockaddr_storage& peer);

// A receive on `sock` that waits (blocking socket) gives up after `waitMs`.
void SetReceiveTimeout(SocketHandle sock, int waitMs);

// Breaks off the wait or receive that another thread is making on the
// connected `sock`: it returns at once, with nothing (POSIX: an empty
// datagram, and every later one too, as the socket takes no more) or failed
// (Windows: only the wait under way ends, so a caller repeats this until
// the owner has seen why). Sends still work. Any thread, while the socket is
// open.
void InterruptReceive(SocketHandle sock);

enum class EPortWait {
    Readable,  // a datagram is waiting
    Quiet,     // the time passed (or a signal broke the wait) with nothing to read
    Failed,    // the wait itself failed; errno says why
};

// The listeners' wait: at most `timeoutMs` for a datagram on `sock`, so that
// the caller can look at its stop flag between waits. Called by the thread
// that owns the socket.
EPortWait WaitForDatagram(SocketHandle sock, int timeoutMs);
// The same with a wait in nanoseconds, for the block cycle's short waits.
EPortWait WaitForDatagramNs(SocketHandle sock, int64_t timeoutNs);

// Receives one datagram into `buffer`, its sender into `from`. Returns its
// length, or -1 with the reason in `*error`; a datagram longer than the buffer
// is a failed receive with kDatagramTooLong and is discarded whole. Called by the
// thread that owns the socket.
ssize_t ReceiveDatagram(SocketHandle sock, std::span<uint8_t> buffer, sockaddr_in* from,
                        int* error);
// The same with a sender of either family.
ssize_t ReceiveDatagram(SocketHandle sock, std::span<uint8_t> buffer, sockaddr_storage* from,
                        int* error);

// What ReceiveFromPeer returns when nothing is there (without waiting) or
// the socket's receive time-out passed.
inline constexpr ssize_t kNothingReceived = -2;

// Receives one datagram on the connected `sock`, waiting for it when
// `bWait` (up to the socket's receive time-out). Returns the datagram's real
// length, which is more than buffer.size() for one that did not fit (its
// bytes past the buffer are lost); kNothingReceived; or -1 with errno set.
// Signals and ICMP reports are passed back as -1 with kSocketInterrupted and
// kPeerUnreachable.
ssize_t ReceiveFromPeer(SocketHandle sock, std::span<uint8_t> buffer, bool bWait);

// Sends `datagram` on the connected `sock`; true when it went out whole, else
// false with errno set (0 when it went out short). With `bWait` false a full
// send queue fails it at once. Any thread.
bool SendDatagram(SocketHandle sock, std::span<const uint8_t> datagram, bool bWait = true);
// Sends `datagram` to `to` from the unconnected `sock`, without waiting.
bool SendDatagramTo(SocketHandle sock, std::span<const uint8_t> datagram, const sockaddr_in& to);
// The same to an address of either family (the socket's own).
bool SendDatagramTo(SocketHandle sock, std::span<const uint8_t> datagram,
                    const sockaddr_storage& to);

// One datagram of a batch to send.
struct CDatagramView {
    const uint8_t* m_data;
    std::size_t m_length;
};

// Sends the datagrams in order on the connected `sock`, as few calls as the
// system allows. Returns how many went out whole from the first on; fewer
// than all with errno set when one failed or went out short.
std::size_t SendDatagrams(SocketHandle sock, std::span<const CDatagramView> datagrams);

// Asks for a receive queue of `bytes` on `sock`: beyond the system's limit
// for users where the process may (CAP_NET_ADMIN), else up to that limit.
// Returns the bytes the system granted (it counts its own overhead in them).
int GrowReceiveQueue(SocketHandle sock, int bytes);

// Makes every later ReceiveBatch on `sock` report the datagrams the system
// dropped because its receive queue was full. False where it cannot.
bool CountQueueDrops(SocketHandle sock);

// Where one datagram of a batch goes, and what came.
struct CReceiveSlot {
    uint8_t* m_buffer;
    std::size_t m_capacity;
    sockaddr_storage* m_from;  // IPv4 or IPv6, as the socket's family
    std::size_t m_length = 0;  // bytes in m_buffer
    bool m_bTooLong = false;   // longer than m_capacity: its bytes are not to be used
};

// Receives what is queued on the non-blocking `sock`, up to out.size()
// datagrams, in one call. Returns how many (0 when none is queued), or -1 with
// the reason in `*error`. `*queueDrops` is set to the system's running count
// of datagrams dropped on this socket, when CountQueueDrops made it report
// one and a datagram came with it (else left alone).
int ReceiveBatch(SocketHandle sock, std::span<CReceiveSlot> out, uint32_t* queueDrops, int* error);
