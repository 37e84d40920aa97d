#include "platform/instance_lock.h"

#include <windows.h>

#include <set>
#include <string>

#include "platform/thread_check.h"

namespace {

// The names this process holds. A mutex lets the thread that owns it take it
// again; a second take of the same name here fails instead, as it does for
// another process. User-interface thread only.
std::set<std::string> g_heldNames;

}  // namespace

bool TryTakeInstanceLock(const char* name) {
    AssertUiThread();
    if (g_heldNames.count(name) != 0) {
        return false;
    }
    // A named mutex of the session: it goes away with the last handle, that
    // is when every process that opened it has ended.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    if (!mutex) {
        return false;
    }
    // Only a free mutex counts: WAIT_ABANDONED (its owner ended without
    // releasing it while another process still has it open) is not taken as
    // the lock.
    DWORD taken = WaitForSingleObject(mutex, 0);
    if (taken != WAIT_OBJECT_0) {
        if (taken == WAIT_ABANDONED) {
            ReleaseMutex(mutex);  // the wait made this thread its owner
        }
        CloseHandle(mutex);
        return false;
    }
    // The handle is kept open, and the mutex owned, on purpose until the
    // process ends.
    g_heldNames.insert(name);
    return true;
}
