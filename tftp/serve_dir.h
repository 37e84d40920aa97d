// The served directory: every transfer reads its files from here.
#pragma once

#include <span>

#include "platform/program_path.h"

// The served directory g_szServeDir is private to serve_dir.cpp: a full path
// of at most 259 characters that always ends with exactly one kPathSeparator
// ('/'; '\\' on Windows, where '/' separates too), read and
// written only through the two functions below, under a lock of its own, so a
// reader sees the old or the new value whole, never a mixture.

// Replaces the served directory with `path`, stored with exactly one trailing
// separator ("/" stays "/" on Linux). Returns false, leaving the old value, when `path` is
// empty or would not fit into 259 characters with its separator.
// Safe to call from any thread (the settings dialog calls it from the UI thread).
bool SetServeDir(const char* path);

// Copies the served directory, terminator included, into `out`.
// Safe to call from any thread.
void CopyServeDir(std::span<char, kMaxPath> out);
