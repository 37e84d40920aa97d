// Where the running program lives. Stands in for GetModuleFileNameA.
#pragma once

#include <cstddef>

// Maximum length of a path buffer, terminator included.
inline constexpr std::size_t kMaxPath = 260;

// The separator the system writes between a path's folders: what ends the
// program's directory. Windows also takes '/' in a path it is given.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Whether `c` separates the folders of a path on this system.
constexpr bool IsPathSeparator(char c) {
    return c == '/' || c == kPathSeparator;
}

// Writes the full path of the running executable (from /proc/self/exe; on
// Windows from GetModuleFileNameA) into buf, at most capacity-1 characters
// (and at most kMaxPath-1) and a terminator. Returns the length written, or 0
// when the path cannot be read or does not fit (buf is then "").
// Safe to call from any thread.
std::size_t GetProgramPath(char* buf, std::size_t capacity);

// Writes the program's directory with its trailing kPathSeparator into buf.
// Returns the length, or 0 when it cannot be read or does not fit (buf is
// then ""). Safe to call from any thread.
std::size_t GetProgramDir(char* buf, std::size_t capacity);
