// Port 69's datagrams taken off the system's queue as fast as they arrive, by
// a thread that does nothing else, into a queue of the process. A burst of
// requests (a thousand devices switched on at once) then waits in the
// process while the listener works through it, instead of overflowing the
// system's queue, which a user's process may not make larger than a few
// hundred small datagrams on a default system.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/udp_socket.h"
#include "platform/wait_set.h"
#include "tftp/request_block.h"

// One datagram taken off port 69.
struct CReceivedDatagram {
    RequestBlock m_block;
    bool m_bTooLong;  // longer than a TFTP packet: its bytes are not to be used
};

// ReceiveBatch into whole datagrams: what is queued on the non-blocking
// `sock`, up to out.size() (at most 64), each block with its sender and
// length. Returns how many, 0 when none, or -1 with the reason in `*error`;
// `*queueDrops` as ReceiveBatch sets it.
int ReceiveRequests(SocketHandle sock, std::span<CReceivedDatagram> out, uint32_t* queueDrops,
                    int* error);

// Datagrams the process queue holds: about 2.3 MiB when full, taken from the
// system only as a burst fills it.
inline constexpr std::size_t kReceiveQueueDatagrams = 4096;

class CPortReceiver {
  public:
    // Receives from the non-blocking `sock`, which stays the caller's.
    CPortReceiver(SocketHandle sock, std::size_t capacity = kReceiveQueueDatagrams);
    // Stops the thread and waits for it.
    ~CPortReceiver();
    CPortReceiver(const CPortReceiver&) = delete;
    CPortReceiver& operator=(const CPortReceiver&) = delete;

    // Starts the receiving thread; false (errno set) when it cannot start.
    bool Start();
    // Readable while datagrams wait; read it empty before Take.
    SocketHandle WakeDescriptor() const { return m_wake.Descriptor(); }
    // Reads the wake-up descriptor empty.
    void ClearWake() const { m_wake.Clear(); }
    // Swaps the waiting datagrams into `out` (whatever it held is dropped)
    // and adds to `*dropped` the datagrams lost since the last call, by the
    // system (where it counts them) and by a full queue. Any thread.
    void Take(std::vector<CReceivedDatagram>* out, uint32_t* dropped);
    // The reason of the last failed receive, 0 when none; cleared by reading.
    int TakeReceiveError();

  private:
    void Run();

    SocketHandle m_sock;
    std::size_t m_capacity;
    CWakeSignal m_wake;  // datagrams wait
    CWakeSignal m_stop;  // the thread is to end
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<CReceivedDatagram> m_waiting;  // guarded by m_lock
    uint32_t m_dropped = 0;                    // guarded
    std::atomic<int> m_receiveError{0};
};
