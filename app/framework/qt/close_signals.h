// SIGTERM and SIGINT as requests to close the program's windows.
#pragma once

#include <functional>

// From now on SIGTERM and SIGINT no longer end the process; each one that
// arrives runs `onSignal` on the user-interface thread, from the event loop
// (also the loop of a modal dialog or message box). The signal handler only
// writes a byte to a pipe. Call once, after the QApplication exists.
// User-interface thread only.
void AfxInstallCloseSignals(std::function<void()> onSignal);
