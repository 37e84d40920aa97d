// Path names as the framework keeps them: bytes in the system's narrow
// encoding (UTF-8 on Linux), split on the system's separators.
#pragma once

#include <string>

// `path` made absolute against the working folder, with "." and ".." taken out
// and no separator at the end (the root aside); `path` itself when the working
// folder cannot be read. Any thread.
std::string AbsoluteCleanPath(const std::string& path);

// The last part of `path`: what follows its last separator. Any thread.
std::string FileNameOf(const std::string& path);
