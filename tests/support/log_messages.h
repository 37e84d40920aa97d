// The messages the program wrote into its log file, for tests that count them.
#pragma once

#include <string>
#include <vector>

// The messages of a log file's lines: each line with its 22-character
// timestamp "[YYYY-MM-DD hh:mm:ss] " and its CR LF taken off.
std::vector<std::string> LogMessages(const std::string& logText);
