// The path of a requested file: the served directory and the requested name.
#pragma once

#include <cstddef>
#include <span>

#include "platform/program_path.h"
#include "tftp/request_block.h"

// Room for a served directory and any name a datagram can carry, so that even
// a path too long to open can still be logged whole.
inline constexpr std::size_t kFullPathCapacity = kMaxPath + kTftpMaxPacket;

enum class ERequestPath {
    Inside,   // a path of at most 259 characters below the served directory
    Outside,  // an absolute name, or one with a ".." component; on Windows
              // also any name IsUnsafeWindowsName refuses (".." between
              // backslashes, drive letters, data streams, device names,
              // wildcards, a component ending in a dot or a space)
    TooLong,  // longer than 259 characters (or no served directory to build on)
};

// Writes `szServeDir` followed directly by `szName` into `path`, and says
// whether that path may be opened. Names into subdirectories are fine;
// nothing of the name is changed. Safe to call from any thread.
ERequestPath BuildRequestPath(const char* szServeDir, const char* szName,
                              std::span<char, kFullPathCapacity> path);

// Whether a component of `szName` starts with the prefix of the temporary
// files that uploads are written into, in any letter case: such names are
// for neither reading nor writing, whether uploads are on or not. Safe to
// call from any thread.
bool NamesUploadTemp(const char* szName);
