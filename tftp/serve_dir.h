// The served directory: every transfer reads its files from here.
#pragma once

#include <mutex>

#include "platform/program_path.h"

// The served directory: a full path of at most 259 characters that always ends
// with exactly one '/'. Read and written only under g_csServeDir, so a reader
// sees the old or the new value whole, never a mixture.
extern char g_szServeDir[kMaxPath];
// Held only for the copy in or out of g_szServeDir, never while waiting on
// another thread, so the user-interface thread may take it.
extern std::mutex g_csServeDir;

// Replaces the served directory with `path`, stored with exactly one trailing
// '/' ("/" stays "/"). Returns false, leaving the old value, when `path` is
// empty or would not fit into 259 characters with its separator.
// Safe to call from any thread (the settings dialog calls it from the UI thread).
bool SetServeDir(const char* path);

// Copies the served directory, terminator included, into `out` (kMaxPath bytes).
// Safe to call from any thread.
void CopyServeDir(char* out);
