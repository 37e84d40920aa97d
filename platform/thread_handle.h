// Threads with a bounded wait. Stands in for CreateThread/WaitForSingleObject.
#pragma once

#include <cstddef>
#include <cstdint>

// An opaque handle of a started thread. Handles are never closed: like the
// threads they name, they go with the process.
struct CThreadHandle;

using ThreadEntry = int (*)(void* argument);

// Starts `entry(argument)` on a new thread at once. Returns its handle, or
// nullptr when the thread cannot be started.
CThreadHandle* StartThread(ThreadEntry entry, void* argument);

// Waits at most `timeoutMs` for the thread to end. Returns true when it ended.
// A null handle returns true at once. A thread still running at the deadline
// keeps running and ends with the process.
bool WaitForThread(CThreadHandle* handle, uint32_t timeoutMs);

using DetachedEntry = void* (*)(void* argument);

// Starts `entry(argument)` on a thread that nobody waits for, with a stack of
// `stackSize` bytes. Returns 0, or the C library's error number (EAGAIN when
// the system has no room for another thread) when it cannot start.
int StartDetachedThread(DetachedEntry entry, void* argument, std::size_t stackSize);
