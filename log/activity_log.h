// The activity log: timestamped lines in the log view, written in batches to
// the log file beside the program.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>

#include "log/log_view.h"

class CServiceApp;

// The log view; null until OpenActivityLog sets it, never reset afterwards.
extern std::atomic<ILogView*> g_pLogView;
// Held by a logging thread across its list operations. The user-interface
// thread never takes it.
extern std::mutex g_csLog;
// The log file's stream; null when it could not be opened or once closed.
// Opened before g_pLogView is published, so a thread that finds the view set
// also finds the stream; changed afterwards only under g_csLog.
extern FILE* g_pLogFile;

// Rows held by the view beyond which the next line first sends them all to the
// file: batches are kLogOverflowAbove + 1 = 2049 lines.
inline constexpr int kLogOverflowAbove = 2048;
// Longest line, in characters, so that a file record (line, CR LF and the
// terminator) fits a 1024-byte buffer.
inline constexpr int kLogLineMax = 1021;

// Appends one line "[YYYY-MM-DD hh:mm:ss] " + the formatted message, cut to
// kLogLineMax characters. Control characters of the message (0x00 to 0x1F,
// 0x7F) appear as "\xNN" escapes, so that one call makes exactly one record
// whatever text the network put into it. When the view already holds more
// than 2048 lines, they are first appended to the file and deleted. Once the
// view is detached, the line goes straight to the file.
// Called by service threads only, never by the user-interface thread.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends every row held in the view to the log file, oldest first; leaves the
// view unchanged. Does nothing without a view or an open file. Takes no lock
// of its own. Any thread (the view's destroy handler runs it on the
// user-interface thread).
void FlushLogView();

// Brings up the log: the application's log view and the log file. Run once,
// by the TFTP listener thread, before anything is logged.
void OpenActivityLog(CServiceApp* app);

// Brings up the log for `view` (may be null: nothing is then logged), with
// the log file named after the running program. Run once, before anything is
// logged, by a thread that is not the user-interface thread.
void OpenActivityLogFor(ILogView* view);

// Closes the log file. Run by the TFTP listener thread as it ends.
void CloseActivityLog();

// For a process that ends at once, without its orderly shutdown: writes out
// what the log file's stream still buffers and keeps every later line out of
// it (g_csLog is taken and never given back, so no record is cut in half).
// The view must be detached first, so that no holder of g_csLog waits for the
// user-interface thread. Any thread.
void SealActivityLog();
