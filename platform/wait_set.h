// Waiting on many sockets at once, and waking such a wait from another
// thread: the listener watches every transfer that waits for its first
// answer, and port 69's receiving thread waits for a datagram or its stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#endif

#include "platform/socket_handle.h"

// A signal one thread raises and another waits for in a CWaitSet. Any thread
// may raise it; the waiting thread clears it.
class CWakeSignal {
  public:
    CWakeSignal();
    ~CWakeSignal();
    CWakeSignal(const CWakeSignal&) = delete;
    CWakeSignal& operator=(const CWakeSignal&) = delete;

    bool IsOpen() const { return m_descriptor != kNoSocket; }
    void Raise() const;
    void Clear() const;
    // What a CWaitSet watches.
    SocketHandle Descriptor() const { return m_descriptor; }

  private:
    // An eventfd on Linux; on Windows, where a wait takes sockets only, a
    // socket that receives from itself.
    SocketHandle m_descriptor;
};

// Sockets and wake signals watched together, each with a tag of the
// caller's; only for reading. Owned and used by one thread.
class CWaitSet {
  public:
    CWaitSet();
    ~CWaitSet();
    CWaitSet(const CWaitSet&) = delete;
    CWaitSet& operator=(const CWaitSet&) = delete;

    bool IsOpen() const;
    // Watches `descriptor` (a socket, or CWakeSignal::Descriptor) under
    // `tag`. False with errno set when it cannot.
    bool Add(SocketHandle descriptor, uint64_t tag);
    // Stops watching `descriptor`, which stays open (a socket handed on to
    // a thread that waits on it alone).
    void Remove(SocketHandle descriptor);
    // Stops watching `*sock` and closes it: the way to close a watched
    // socket. On Windows a socket closed while still watched stays in the
    // list: every wait reports it at once, and the next socket the system
    // opens may get its handle and be reported under its old tag.
    void Close(CSocket* sock);
    // How many sockets and signals are watched.
    std::size_t Count() const;
    // Waits up to `timeoutMs` (-1: without end) until something watched is
    // readable; writes the tags of what is into `ready` and returns how many;
    // 0 when the time passed or a signal broke the wait; -1 with errno set
    // when the wait failed.
    int Wait(int timeoutMs, std::span<uint64_t> ready);

  private:
#ifdef _WIN32
    // WSAPoll takes the whole list on every wait.
    struct CWatched {
        SocketHandle m_sock;
        uint64_t m_tag;
    };
    std::vector<CWatched> m_watched;
    std::vector<WSAPOLLFD> m_polled;  // kept between waits, not made anew each time
#else
    int m_set;                // the epoll instance
    std::size_t m_count = 0;  // what it watches
#endif
};
