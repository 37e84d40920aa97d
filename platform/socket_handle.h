// A socket as the system names it, and a socket owned by one holder that
// closes it when it goes.
#pragma once

#include <cstdint>
#include <utility>

#ifdef _WIN32
// Winsock's SOCKET: an unsigned handle as wide as a pointer.
using SocketHandle = std::uintptr_t;
inline constexpr SocketHandle kNoSocket = ~SocketHandle{0};
#else
// A file descriptor.
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
#endif

// Closes a socket of OpenUdpPort (or of the wake signal's kind). Any thread.
void CloseSocket(SocketHandle sock);

// The one owner of a socket: closes it when it goes, unless it was handed on
// with Release. Moves, never copies.
class CSocket {
  public:
    CSocket() = default;
    explicit CSocket(SocketHandle sock) : m_sock(sock) {}
    ~CSocket() { Reset(); }
    CSocket(CSocket&& other) noexcept : m_sock(other.Release()) {}
    CSocket& operator=(CSocket&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    bool IsOpen() const { return m_sock != kNoSocket; }
    SocketHandle Get() const { return m_sock; }
    // Hands the socket on; this holder then owns none.
    SocketHandle Release() { return std::exchange(m_sock, kNoSocket); }
    // Closes the socket held (if any) and takes `sock` instead.
    void Reset(SocketHandle sock = kNoSocket) {
        SocketHandle old = std::exchange(m_sock, sock);
        if (old != kNoSocket) {
            CloseSocket(old);
        }
    }

  private:
    SocketHandle m_sock = kNoSocket;
};
