// The records and messages the program wrote into its log file, for tests
// that count them.
#pragma once

#include <string>
#include <vector>

// Splits the content of a log file into its records' texts. Sets *wellFormed
// to false when a record does not end in CR LF or holds a stray CR or LF.
std::vector<std::string> SplitRecords(const std::string& content, bool* wellFormed);

// The messages of a log file's lines: each line with its 22-character
// timestamp "[YYYY-MM-DD hh:mm:ss] " and its CR LF taken off.
std::vector<std::string> LogMessages(const std::string& logText);
