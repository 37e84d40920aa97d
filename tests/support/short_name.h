// The 8.3 short alias a file system gives a long file name (Windows, and
// Wine, which makes up its own), to request a file by a name other than its
// real one.
#pragma once

#include <string>

// The last component of the short form of `path` (an existing file), or ""
// where the system has no short names or gives the file none.
std::string ShortNameOf(const std::string& path);
