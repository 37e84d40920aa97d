// Where the running program lives. Stands in for GetModuleFileNameA.
#pragma once

#include <cstddef>

// Maximum length of a path buffer, terminator included.
inline constexpr std::size_t kMaxPath = 260;

// Writes the full path of the running executable (from /proc/self/exe) into
// buf, at most capacity-1 characters and a terminator. Returns the length
// written, or 0 when the path cannot be read or does not fit (buf is then "").
// Safe to call from any thread.
std::size_t GetProgramPath(char* buf, std::size_t capacity);

// Writes the program's directory with its trailing '/' into buf. Returns the
// length, or 0 when it cannot be read or does not fit (buf is then "").
// Safe to call from any thread.
std::size_t GetProgramDir(char* buf, std::size_t capacity);
