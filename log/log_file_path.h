// The name of the log file: the program's path with its extension replaced by
// "log".
#pragma once

#include <cstddef>

// Writes into `out` (capacity bytes) the log file path for the program at
// `programPath`: everything after the last '.' of the file name (not of the
// directory; the name follows the last '/', on Windows also the last '\') is
// replaced by "log"; a file name without '.' gets ".log" appended. Returns
// false (and out "") when the path is empty or the result does not fit. Safe
// to call from any thread.
bool MakeLogFilePath(const char* programPath, char* out, std::size_t capacity);
