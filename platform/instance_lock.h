// The single-instance lock. Stands in for the named mutex "lanfeeder".
#pragma once

// Tries, without waiting, to take the machine-wide lock `name`. It is an
// abstract-namespace Unix socket bound to that name: one per machine (per
// network namespace), held until the process ends in any way, when the kernel
// releases it. Returns true when this process now holds it; false when another
// process holds it or the lock cannot be made. The lock is never released
// while the process runs. User-interface thread only.
bool TryTakeInstanceLock(const char* name);
