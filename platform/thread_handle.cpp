/*
 * Starts each thread detached on std::thread, with a handle on the heap whose mutex-guarded flag
 * the thread sets once its entry returns. WaitForThread waits on that flag with a deadline.
 * StartDetachedThread starts a pthread with a chosen stack size and no handle.
 */
#include "platform/thread_handle.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

struct CThreadHandle {
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;
};

namespace {

// The flag is set under the lock and then notified, so a waiter that tests it under the same lock
// cannot miss the end.
void RunAndSignal(CThreadHandle* handle, ThreadEntry entry, void* argument) {
    entry(argument);
    {
        std::lock_guard<std::mutex> lock(handle->mutex);
        handle->finished = true;
    }
    handle->ended.notify_all();
}

}  // namespace

CThreadHandle* StartThread(ThreadEntry entry, void* argument) {
    // The handle outlives the thread on purpose: it is never freed, so a wait
    // that times out and a thread that ends later never race on its memory.
    auto* handle = new (std::nothrow) CThreadHandle;
    if (!handle) {
        return nullptr;
    }
    try {
        std::thread(RunAndSignal, handle, entry, argument).detach();
    } catch (const std::system_error&) {
        delete handle;
        return nullptr;
    }
    return handle;
}

bool WaitForThread(CThreadHandle* handle, uint32_t timeoutMs) {
    if (!handle) {
        return true;
    }
    std::unique_lock<std::mutex> lock(handle->mutex);
    // The predicate is tested again after each wakeup, so a spurious wakeup does not end the wait
    // early and an end before the wait gives true; false means the deadline passed.
    return handle->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [handle] { return handle->finished; });
}

int StartDetachedThread(DetachedEntry entry, void* argument, std::size_t stackSize) {
    pthread_attr_t attributes;
    int error = pthread_attr_init(&attributes);
    if (error != 0) {
        return error;
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t thread;
    error = pthread_create(&thread, &attributes, entry, argument);
    pthread_attr_destroy(&attributes);
    return error;
}
