#include "tftp/port_receiver.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

void Signal(int eventDescriptor) {
    uint64_t one = 1;
    ssize_t written = write(eventDescriptor, &one, sizeof one);
    (void)written;  // a full counter is still readable
}

}  // namespace

CPortReceiver::CPortReceiver(int sock, std::size_t capacity)
    : m_sock(sock),
      m_capacity(capacity),
      m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // Reserved, not touched: the pages become memory only as a burst fills them.
    m_waiting.reserve(m_capacity);
}

CPortReceiver::~CPortReceiver() {
    if (m_thread.joinable()) {
        Signal(m_stop);
        m_thread.join();
    }
    if (m_wake >= 0) {
        close(m_wake);
    }
    if (m_stop >= 0) {
        close(m_stop);
    }
}

bool CPortReceiver::Start() {
    if (m_wake < 0 || m_stop < 0) {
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

void CPortReceiver::ClearWake() const {
    uint64_t count = 0;
    ssize_t got = read(m_wake, &count, sizeof count);
    (void)got;  // nothing to read is as good as read
}

void CPortReceiver::Take(std::vector<CReceivedDatagram>* out, uint32_t* dropped) {
    out->clear();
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
    std::vector<CReceivedDatagram> batch(kBatch);
    uint32_t systemDrops = 0;  // the system's running count for the port
    for (;;) {
        pollfd ready[2] = {{m_sock, POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0 && errno != EINTR) {
            m_receiveError = errno;
            Signal(m_wake);
            continue;
        }
        if (ready[1].revents & POLLIN) {
            return;
        }
        if (!(ready[0].revents & POLLIN)) {
            continue;
        }
        // Drains the system's queue before the listener hears of it.
        for (;;) {
            uint32_t drops = systemDrops;
            int error = 0;
            int count = ReceiveBatch(m_sock, batch, &drops, &error);
            if (count < 0) {
                m_receiveError = error;
            }
            bool bWasEmpty = false;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                bWasEmpty = m_waiting.empty();
                m_dropped += drops - systemDrops;
                for (int i = 0; i < count; ++i) {
                    if (m_waiting.size() < m_capacity) {
                        m_waiting.push_back(batch[static_cast<std::size_t>(i)]);
                    } else {
                        ++m_dropped;
                    }
                }
            }
            systemDrops = drops;
            if ((bWasEmpty && count > 0) || count < 0) {
                Signal(m_wake);
            }
            if (count < static_cast<int>(kBatch)) {
                break;
            }
        }
    }
}
