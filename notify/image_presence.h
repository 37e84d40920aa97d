// Whether the image file "imgfile.bin" lies in the program's own directory.
#pragma once

#include <cstddef>

inline constexpr char kImageFileName[] = "imgfile.bin";

// Writes `directory` (ending in '/') followed by "imgfile.bin" into `path`.
// Returns false, leaving `path` "", when the result and its terminator do not
// fit `capacity` or `directory` is empty. Safe to call from any thread.
bool BuildImagePath(const char* directory, char* path, std::size_t capacity);

// True when `path` opens for reading as a file. A directory opens for reading
// on Linux but is no file, so it counts as absent. Nothing is read.
// Safe to call from any thread.
bool FileOpensForReading(const char* path);

// Tests afresh whether "imgfile.bin" in the program's directory (never the
// served directory) opens for reading. A directory too long for the path
// buffer gives false. Safe to call from any thread.
bool IsImagePresent();
