// The single-instance lock: the named mutex "lanfeeder" on Windows, and what
// stands in for it elsewhere.
#pragma once

// Tries, without waiting, to take the machine-wide lock `name`. On Linux it is
// an abstract-namespace Unix socket bound to that name: one per machine (per
// network namespace), held until the process ends in any way, when the kernel
// releases it. On Windows it is the named mutex `name` of the session, owned
// by the calling thread and released by the system when the process ends.
// Returns true when this process now holds it; false when it is held already,
// by another process or by this one, or the lock cannot be made. The lock is
// never released while the process runs. User-interface thread only.
bool TryTakeInstanceLock(const char* name);
