// The activity log: timestamped lines kept in the log's store (which the main
// window shows), written in batches to the log file beside the program.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>

#include "log/log_store.h"

class CServiceApp;

// The rows not yet written; null until OpenActivityLog sets it, never reset
// afterwards.
extern std::atomic<CLogStore*> g_pLogStore;
// Held by a logging thread while it appends its line to the store, so that
// lines and batches keep one order. Never held while waiting for the
// user-interface thread or for a file write, and that thread never takes it.
extern std::mutex g_csLog;
// Held around every write to the log file and every change of g_pLogFile, and
// taken (after g_csLog, when both are held) before the store's own lock when
// rows move from the store to the file, so that they reach the file in the
// order they left the store. Held only for file writes: the user-interface
// thread may take it.
extern std::mutex g_csLogFile;
// The log file's stream; null when it could not be opened or once closed.
// Opened before g_pLogStore is published, so a thread that finds the store
// set also finds the stream; changed afterwards only under g_csLog and
// g_csLogFile both.
extern FILE* g_pLogFile;

// Rows held by the store beyond which the next line first sends them all to the
// file: batches are kLogOverflowAbove + 1 = 2049 lines.
inline constexpr int kLogOverflowAbove = 2048;
// Longest line, in characters, so that a file record (line, CR LF and the
// terminator) fits a 1024-byte buffer.
inline constexpr int kLogLineMax = 1021;

// Appends one line "[YYYY-MM-DD hh:mm:ss] " + the formatted message, cut to
// kLogLineMax characters. Control characters of the message (0x00 to 0x1F,
// 0x7F) appear as "\xNN" escapes, so that one call makes exactly one record
// whatever text the network put into it. When the store already holds more
// than 2048 lines, they are first appended to the file and taken out. Once the
// store is detached, the line goes straight to the file. Never waits for the
// user-interface thread.
// Called by service threads only, never by the user-interface thread.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends a copy of every row held in the store to the log file, oldest first;
// leaves the store unchanged. Does nothing without a store or an open file.
// Any thread.
void FlushLogView();

// The window that shows `store` is going: in one step the store is detached
// and its rows taken, and they are appended to the log file when it is open;
// every line logged into the store later goes straight to the file, after
// them. Any thread; on the user-interface thread it waits at most for a file
// write in progress, never for a logging thread.
void DetachLogStore(CLogStore* store);

// Brings up the log: the application's log store and the log file. Run once,
// by the TFTP listener thread, before anything is logged.
void OpenActivityLog(CServiceApp* app);

// Brings up the log for `store` (may be null: nothing is then logged), with
// the log file named after the running program. Run once, before anything is
// logged.
void OpenActivityLogFor(CLogStore* store);

// Closes the log file. Run by the TFTP listener thread as it ends.
void CloseActivityLog();

// For a process that ends at once, without its orderly shutdown: writes out
// what the log file's stream still buffers and keeps every later line out of
// it (g_csLog and g_csLogFile are taken and never given back, so no record is
// cut in half). Rows still in the store are not written: detach it first.
// Any thread.
void SealActivityLog();
