// A new directory for one test, where the system keeps temporary files.
#pragma once

#include <string>

// Makes a new, empty directory with a name of its own (under /tmp; on Windows
// in the user's temporary folder) and returns its path with a trailing '/'.
// Its path holds '/' as the separator on every system (Windows takes it as
// well as '\'). Throws std::runtime_error when no directory can be made.
std::string MakeFreshDir();
