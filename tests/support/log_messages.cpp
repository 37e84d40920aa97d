/*
 * Splits log-file text into records ended by CR LF and strips the fixed-width timestamp from each.
 */
#include "tests/support/log_messages.h"

std::vector<std::string> SplitRecords(const std::string& content, bool* wellFormed) {
    std::vector<std::string> records;
    *wellFormed = true;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find("\r\n", start);
        if (end == std::string::npos) {
            *wellFormed = false;
            records.push_back(content.substr(start));
            break;
        }
        std::string record = content.substr(start, end - start);
        if (record.find_first_of("\r\n") != std::string::npos) {
            *wellFormed = false;
        }
        records.push_back(std::move(record));
        start = end + 2;
    }
    return records;
}

std::vector<std::string> LogMessages(const std::string& logText) {
    bool wellFormed = true;
    // Whether the log is well formed does not matter here.
    std::vector<std::string> messages = SplitRecords(logText, &wellFormed);
    for (std::string& line : messages) {
        // Lines shorter than the 22-character prefix are kept whole.
        if (line.size() >= 22) {
            line.erase(0, 22);
        }
    }
    return messages;
}
