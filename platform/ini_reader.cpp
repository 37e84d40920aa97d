/*
 * Scans an INI file line by line for the first matching key of a named section and copies its
 * value, or the default, into a fixed buffer. FindValue does the scan and returns the whole value
 * as a std::string. ReadIniString then passes it, or the default, through CopyCut, so the buffer
 * always ends in a terminator.
 */
#include "platform/ini_reader.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::size_t CopyCut(const char* text, char* buf, std::size_t capacity) {
    if (capacity == 0) {
        return 0;
    }
    std::size_t length = std::strlen(text);
    // One byte is kept for the terminator: with a capacity of 4, "abcdef" is copied as "abc".
    if (length > capacity - 1) {
        length = capacity - 1;
    }
    std::memcpy(buf, text, length);
    buf[length] = '\0';
    return length;
}

// Looks the key up; true with *value set when found.
bool FindValue(const char* section, const char* key, const char* path, std::string* value) {
    // Binary mode: the same bytes on every system (CR is dropped with the
    // blanks), and no early end at a byte 0x1A on Windows.
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        return false;
    }
    bool inSection = false;
    bool found = false;
    std::string line;
    int character = 0;
    while (!found) {
        line.clear();
        while ((character = std::fgetc(file)) != EOF && character != '\n') {
            line.push_back(static_cast<char>(character));
        }
        // A last line without a newline is still read; only an empty read at the end of the file
        // stops the scan.
        if (line.empty() && character == EOF) {
            break;
        }
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';') {
            // blank line or comment
        } else if (trimmed[0] == '[') {
            std::size_t close = trimmed.find(']');
            std::string name =
                Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            inSection = strcasecmp(name.c_str(), section) == 0;
        } else if (inSection) {
            std::size_t equals = trimmed.find('=');
            if (equals != std::string::npos &&
                strcasecmp(Trim(trimmed.substr(0, equals)).c_str(), key) == 0) {
                std::string text = Trim(trimmed.substr(equals + 1));
                // Only a matching pair of quotes is removed: 'abc' becomes abc, while 'abc" or a
                // lone quote is kept as it is.
                if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
                    text.back() == text.front()) {
                    text = text.substr(1, text.size() - 2);
                }
                *value = text;
                // Setting found ends the loop, so a later duplicate of the key, even in a repeated
                // section, is never seen.
                found = true;
            }
        }
        if (character == EOF) {
            break;
        }
    }
    std::fclose(file);
    return found;
}

}  // namespace

std::size_t ReadIniString(const char* section, const char* key, const char* defaultValue, char* buf,
                          std::size_t capacity, const char* path) {
    std::string value;
    if (FindValue(section, key, path, &value)) {
        return CopyCut(value.c_str(), buf, capacity);
    }
    return CopyCut(defaultValue ? defaultValue : "", buf, capacity);
}
