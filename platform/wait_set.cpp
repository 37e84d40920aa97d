/*
 * Linux side of the wait set: an eventfd is the wake signal, and one epoll instance watches
 * sockets and signals for reading, handing back each ready one's tag. m_count follows only the
 * adds and removes epoll accepted.
 */
#include "platform/wait_set.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// EFD_NONBLOCK lets Clear return at once when nothing was raised.
CWakeSignal::CWakeSignal() : m_descriptor(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CWakeSignal::~CWakeSignal() {
    if (m_descriptor >= 0) {
        close(m_descriptor);
    }
}

void CWakeSignal::Raise() const {
    uint64_t one = 1;
    ssize_t written = write(m_descriptor, &one, sizeof one);
    (void)written;  // a full counter is still readable
}

void CWakeSignal::Clear() const {
    uint64_t count = 0;
    // One read takes the whole counter back to zero, so three Raise calls need one Clear.
    ssize_t got = read(m_descriptor, &count, sizeof count);
    (void)got;  // nothing to read is as good as read
}

// epoll: a wait costs the same however many sockets are watched.
CWaitSet::CWaitSet() : m_set(epoll_create1(EPOLL_CLOEXEC)) {}

bool CWaitSet::IsOpen() const {
    return m_set >= 0;
}

CWaitSet::~CWaitSet() {
    if (m_set >= 0) {
        close(m_set);
    }
}

bool CWaitSet::Add(SocketHandle descriptor, uint64_t tag) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag;
    if (epoll_ctl(m_set, EPOLL_CTL_ADD, descriptor, &event) != 0) {
        return false;
    }
    ++m_count;
    return true;
}

void CWaitSet::Remove(SocketHandle descriptor) {
    // Only a removal epoll accepted lowers the count, so removing an unwatched descriptor leaves
    // Count right.
    if (epoll_ctl(m_set, EPOLL_CTL_DEL, descriptor, nullptr) == 0) {
        --m_count;
    }
}

void CWaitSet::Close(CSocket* sock) {
    if (sock->IsOpen()) {
        Remove(sock->Get());
        sock->Reset();
    }
}

std::size_t CWaitSet::Count() const {
    return m_count;
}

int CWaitSet::Wait(int timeoutMs, std::span<uint64_t> ready) {
    constexpr std::size_t kMaxEvents = 256;
    epoll_event events[kMaxEvents];
    // At most 256 tags, and never more than `ready` holds; the rest stay readable and come back on
    // the next wait.
    int count =
        epoll_wait(m_set, events, static_cast<int>(std::min(ready.size(), kMaxEvents)), timeoutMs);
    if (count < 0) {
        // A signal breaking the wait reads as a timeout.
        return errno == EINTR ? 0 : -1;
    }
    for (int i = 0; i < count; ++i) {
        ready[static_cast<std::size_t>(i)] = events[i].data.u64;
    }
    return count;
}
