#include "platform/windows_names.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Characters that never appear in a Windows name, and the ':' of drive letters
// and data streams. The wildcards would otherwise reach the file system.
bool IsForbiddenCharacter(char c) {
    unsigned char byte = static_cast<unsigned char>(c);
    return (byte >= 1 && byte <= 31) || std::strchr("<>\"|?*:", c) != nullptr;
}

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsIgnoringCase(const char* text, std::size_t length, const char* szWord) {
    std::size_t i = 0;
    for (; i < length && szWord[i] != '\0'; ++i) {
        if (Upper(text[i]) != szWord[i]) {
            return false;
        }
    }
    return i == length && szWord[i] == '\0';
}

// The superscript digits 1, 2 and 3 that Windows also takes as port numbers,
// as the single byte of Windows-1252 or as the two bytes of UTF-8: which one
// reaches the file system depends on how the name is converted for it.
bool IsSuperscriptDigit(const char* text, std::size_t length) {
    auto isDigitByte = [](char c) {
        unsigned char byte = static_cast<unsigned char>(c);
        return byte == 0xB9 || byte == 0xB2 || byte == 0xB3;
    };
    if (length == 1) {
        return isDigitByte(text[0]);
    }
    return length == 2 && static_cast<unsigned char>(text[0]) == 0xC2 && isDigitByte(text[1]);
}

// Whether a component names a device: Windows looks at the part before the
// first dot with its trailing spaces removed, so "nul.txt" and "CON .txt" are
// devices as much as "NUL" and "CON". COM0 and LPT0 are refused too, although
// not every Windows version takes them as ports: no served file needs such a
// name.
bool IsDeviceName(const char* component, std::size_t length) {
    std::size_t base = 0;
    while (base < length && component[base] != '.') {
        ++base;
    }
    while (base > 0 && component[base - 1] == ' ') {
        --base;
    }
    for (const char* szDevice : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (EqualsIgnoringCase(component, base, szDevice)) {
            return true;
        }
    }
    if (base < 4 ||
        !(EqualsIgnoringCase(component, 3, "COM") || EqualsIgnoringCase(component, 3, "LPT"))) {
        return false;
    }
    return (base == 4 && component[3] >= '0' && component[3] <= '9') ||
           IsSuperscriptDigit(component + 3, base - 3);
}

bool IsUnsafeComponent(const char* component, std::size_t length) {
    if (length == 0 || (length == 1 && component[0] == '.')) {
        return false;  // "a//b" and "./b" stay in the folder
    }
    // Covers ".." and "...": Windows drops trailing dots and spaces, so such a
    // component names another file than the one written, or the parent folder.
    char last = component[length - 1];
    if (last == '.' || last == ' ') {
        return true;
    }
    return IsDeviceName(component, length);
}

}  // namespace

bool IsUnsafeWindowsName(const char* szName) {
    if (IsSeparator(szName[0])) {
        return true;
    }
    const char* component = szName;
    for (const char* c = szName;; ++c) {
        if (*c == '\0' || IsSeparator(*c)) {
            if (IsUnsafeComponent(component, static_cast<std::size_t>(c - component))) {
                return true;
            }
            if (*c == '\0') {
                return false;
            }
            component = c + 1;
        } else if (IsForbiddenCharacter(*c)) {
            return true;
        }
    }
}
