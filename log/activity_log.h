// The activity log: timestamped lines in the log view, written in batches to
// the log file beside the program.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>

#include "log/log_view.h"

class CLanfeedApp;

// The log view; null until OpenActivityLog sets it, never reset afterwards.
extern std::atomic<ILogView*> g_pLogView;
// Held by a logging thread across its list operations. The user-interface
// thread never takes it.
extern std::mutex g_csLog;
// The log file's stream; null when it could not be opened or once closed.
extern FILE* g_pLogFile;

// Appends one line "[YYYY-MM-DD hh:mm:ss] " + the formatted message.
// Called by service threads only, never by the user-interface thread.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends every row held in the view to the log file, oldest first; leaves the
// view unchanged. Takes no lock of its own.
void FlushLogView();

// Brings up the log: the view of the application's main window and the log
// file. Run once, by the TFTP listener thread, before anything is logged.
void OpenActivityLog(CLanfeedApp* app);

// Closes the log file. Run by the TFTP listener thread as it ends.
void CloseActivityLog();
