#include "platform/thread_handle.h"

#include <windows.h>

#include <cerrno>
#include <new>

struct CThreadHandle {
    HANDLE thread;
};

namespace {

// What a new thread is to run; freed by the thread once it has started.
template <typename Entry>
struct CThreadStart {
    Entry entry;
    void* argument;
};

DWORD WINAPI RunEntry(void* parameter) {
    auto* start = static_cast<CThreadStart<ThreadEntry>*>(parameter);
    CThreadStart<ThreadEntry> copy = *start;
    delete start;
    return static_cast<DWORD>(copy.entry(copy.argument));
}

DWORD WINAPI RunDetachedEntry(void* parameter) {
    auto* start = static_cast<CThreadStart<DetachedEntry>*>(parameter);
    CThreadStart<DetachedEntry> copy = *start;
    delete start;
    copy.entry(copy.argument);
    return 0;
}

// Starts `run(start)` with a stack of `stackSize` bytes of address space (0:
// the program's default), committed only as it is used. The thread's handle,
// or null.
HANDLE Start(LPTHREAD_START_ROUTINE run, void* start, std::size_t stackSize) {
    return CreateThread(nullptr, stackSize, run, start,
                        stackSize ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
}

}  // namespace

CThreadHandle* StartThread(ThreadEntry entry, void* argument) {
    auto* start = new (std::nothrow) CThreadStart<ThreadEntry>{entry, argument};
    auto* handle = new (std::nothrow) CThreadHandle{nullptr};
    if (!start || !handle) {
        delete start;
        delete handle;
        return nullptr;
    }
    handle->thread = Start(RunEntry, start, 0);
    if (!handle->thread) {
        delete start;
        delete handle;
        return nullptr;
    }
    // Neither the handle nor its memory is ever freed: a wait that timed out
    // may come again, and the thread ends with the process at the latest.
    return handle;
}

bool WaitForThread(CThreadHandle* handle, uint32_t timeoutMs) {
    if (!handle) {
        return true;
    }
    return WaitForSingleObject(handle->thread, timeoutMs) == WAIT_OBJECT_0;
}

int StartDetachedThread(DetachedEntry entry, void* argument, std::size_t stackSize) {
    auto* start = new (std::nothrow) CThreadStart<DetachedEntry>{entry, argument};
    if (!start) {
        return ENOMEM;
    }
    HANDLE thread = Start(RunDetachedEntry, start, stackSize);
    if (!thread) {
        delete start;
        // The number is the C library's, as pthread_create gives it: the
        // system has no room for another thread.
        return EAGAIN;
    }
    // Nobody waits for it: the thread runs on without its handle.
    CloseHandle(thread);
    return 0;
}
