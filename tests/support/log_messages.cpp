#include "tests/support/log_messages.h"

std::vector<std::string> LogMessages(const std::string& logText) {
    std::vector<std::string> messages;
    std::size_t start = 0;
    while (start < logText.size()) {
        std::size_t end = logText.find("\r\n", start);
        if (end == std::string::npos) {
            end = logText.size();
        }
        std::string line = logText.substr(start, end - start);
        messages.push_back(line.size() >= 22 ? line.substr(22) : line);
        start = end + 2;
    }
    return messages;
}
