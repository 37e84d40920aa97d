/*
 * A thread of its own waits on the port socket and the stop signal, drains the socket in batches
 * of up to 64 through ReceiveRequests, and appends each datagram under m_lock to m_waiting until
 * it holds m_capacity. Datagrams past that, and those the system reports lost, are counted in
 * m_dropped. The wake signal is raised when the queue turns non-empty or a receive fails; the
 * listener then calls Take, which swaps out the whole queue. The destructor raises the stop signal
 * and joins the thread.
 */
#include "tftp/port_receiver.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

int ReceiveRequests(SocketHandle sock, std::span<CReceivedDatagram> out, uint32_t* queueDrops,
                    int* error) {
    constexpr std::size_t kMaxBatch = 64;
    CReceiveSlot slots[kMaxBatch];
    // The slot array is fixed at 64, so entries of `out` beyond that are left untouched.
    std::size_t count = std::min(out.size(), kMaxBatch);
    for (std::size_t i = 0; i < count; ++i) {
        RequestBlock& block = out[i].m_block;
        // Each slot points into the caller's block, so ReceiveBatch fills `out` directly and only
        // length and truncation are copied back.
        slots[i] = {block.m_datagram, sizeof block.m_datagram, &block.m_from};
    }
    int got = ReceiveBatch(sock, {slots, count}, queueDrops, error);
    for (int i = 0; i < got; ++i) {
        CReceivedDatagram& datagram = out[static_cast<std::size_t>(i)];
        datagram.m_block.m_length = slots[i].m_length;
        datagram.m_bTooLong = slots[i].m_bTooLong;
    }
    return got;
}

CPortReceiver::CPortReceiver(SocketHandle sock, std::size_t capacity)
    : m_sock(sock), m_capacity(capacity) {
    // Reserved, not touched: the pages become memory only as a burst fills them.
    m_waiting.reserve(m_capacity);
}

CPortReceiver::~CPortReceiver() {
    if (m_thread.joinable()) {
        m_stop.Raise();
        m_thread.join();
    }
}

bool CPortReceiver::Start() {
    if (!m_wake.IsOpen() || !m_stop.IsOpen()) {
        return false;
    }
    try {
        m_thread = std::thread(&CPortReceiver::Run, this);
    } catch (const std::system_error& error) {
        errno = error.code().value();
        return false;
    }
    return true;
}

void CPortReceiver::Take(std::vector<CReceivedDatagram>* out, uint32_t* dropped) {
    out->clear();
    // The vector swapped into m_waiting brings this capacity, so pushes made under the lock need
    // not reallocate.
    if (out->capacity() < m_capacity) {
        out->reserve(m_capacity);
    }
    std::lock_guard<std::mutex> lock(m_lock);
    out->swap(m_waiting);
    *dropped += m_dropped;
    m_dropped = 0;
}

int CPortReceiver::TakeReceiveError() {
    return m_receiveError.exchange(0);
}

void CPortReceiver::Run() {
    constexpr std::size_t kBatch = 64;
    constexpr uint64_t kPortTag = 0;
    constexpr uint64_t kStopTag = 1;
    CWaitSet waitSet;
    if (!waitSet.IsOpen() || !waitSet.Add(m_sock, kPortTag) ||
        !waitSet.Add(m_stop.Descriptor(), kStopTag)) {
        // Reported through the error and the wake signal, since the thread ends here.
        m_receiveError = errno;
        m_wake.Raise();
        return;
    }
    std::vector<CReceivedDatagram> batch(kBatch);
    uint32_t systemDrops = 0;  // the system's running count for the port
    for (;;) {
        uint64_t ready[2];
        int count = waitSet.Wait(-1, ready);
        if (count < 0) {
            m_receiveError = errno;
            m_wake.Raise();
            continue;
        }
        bool bPortReady = false;
        for (int i = 0; i < count; ++i) {
            if (ready[i] == kStopTag) {
                return;
            }
            bPortReady = true;
        }
        if (!bPortReady) {
            continue;
        }
        // Drains the system's queue before the listener hears of it.
        for (;;) {
            // `drops` is the system's running total: systemDrops 10 and a new total of 13 add 3,
            // and unsigned subtraction stays right when the total wraps.
            uint32_t drops = systemDrops;
            int error = 0;
            int got = ReceiveRequests(m_sock, batch, &drops, &error);
            if (got < 0) {
                m_receiveError = error;
            }
            bool bWasEmpty = false;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                bWasEmpty = m_waiting.empty();
                m_dropped += drops - systemDrops;
                for (int i = 0; i < got; ++i) {
                    if (m_waiting.size() < m_capacity) {
                        m_waiting.push_back(batch[static_cast<std::size_t>(i)]);
                    } else {
                        ++m_dropped;
                    }
                }
            }
            systemDrops = drops;
            // One wake per empty-to-filled change is enough, as Take empties the whole queue.
            if ((bWasEmpty && got > 0) || got < 0) {
                m_wake.Raise();
            }
            // A full batch means more may still be queued.
            if (got < static_cast<int>(kBatch)) {
                break;
            }
        }
    }
}
