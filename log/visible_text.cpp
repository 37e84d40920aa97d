/*
 * Copies text with every control byte turned into a four-character hex escape. Room is checked
 * before each plain byte or whole escape, so the copy is always terminated and never ends inside
 * an escape.
 */
#include "log/visible_text.h"

namespace {

constexpr std::size_t kEscapeLength = 4;  // backslash, 'x', two hex digits

bool IsControl(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::size_t CopyWithVisibleControls(const char* text, char* out, std::size_t capacity) {
    if (capacity == 0) {
        return 0;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t length = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        auto byte = static_cast<unsigned char>(*at);
        if (!IsControl(byte)) {
            if (length + 1 >= capacity) {
                break;
            }
            out[length++] = *at;
            continue;
        }
        // With capacity 5, a line feed at length 0 passes (4 >= 5 is false) and leaves index 4 for
        // the terminator. With capacity 4 it stops and yields "".
        if (length + kEscapeLength >= capacity) {
            break;
        }
        out[length++] = '\\';
        out[length++] = 'x';
        out[length++] = kHex[byte >> 4];
        out[length++] = kHex[byte & 0x0F];
    }
    out[length] = '\0';
    return length;
}
