/*
 * Walks a printf format one conversion at a time and matches each against the next letter of the
 * argument list. It rejects what printf could misread or read past: '*' widths, positional
 * arguments, oversized fields, unknown conversions, and more conversions than arguments.
 */
#include "platform/format_check.h"

#include <cstring>

namespace {

bool IsDigit(char character) {
    return character >= '0' && character <= '9';
}

// Reads a decimal field at `*at`; false when it exceeds kMaxFormatField.
bool ReadField(std::string_view format, std::size_t* at) {
    int value = 0;
    while (*at < format.size() && IsDigit(format[*at])) {
        // The cap is tested after every digit, so a run like 99999999999 fails at its fourth digit
        // (9999 > 1024), long before an int could overflow.
        value = value * 10 + (format[*at] - '0');
        if (value > kMaxFormatField) {
            return false;
        }
        ++*at;
    }
    return true;
}

}  // namespace

bool FormatFitsArguments(std::string_view format, std::string_view args) {
    std::size_t nextArg = 0;
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] != '%') {
            continue;
        }
        ++at;
        if (at < format.size() && format[at] == '%') {
            continue;
        }
        while (at < format.size() && format[at] != '\0' && std::strchr("-+ #0'", format[at])) {
            ++at;
        }
        // A width; '*' would take an argument of its own, and digits ending in
        // '$' (a positional argument) fail at the conversion below.
        if (!ReadField(format, &at)) {
            return false;
        }
        if (at < format.size() && format[at] == '.') {
            ++at;
            if (!ReadField(format, &at)) {
                return false;
            }
        }
        int shortModifiers = 0;
        while (at < format.size() && format[at] == 'h' && shortModifiers < 2) {
            ++shortModifiers;
            ++at;
        }
        if (at >= format.size() || nextArg >= args.size()) {
            return false;
        }
        char conversion = format[at];
        char wanted = args[nextArg++];
        // 'd' accepts any integer conversion with up to two h's, while 's' needs a bare s, so
        // "%hs" fails, and "%n" fails for either letter.
        bool fits = wanted == 'd' ? std::strchr("diouxXc", conversion) != nullptr
                                  : conversion == 's' && shortModifiers == 0;
        // Searching for '\0', strchr finds its own terminator, so without this test a zero byte in
        // the format would pass as a conversion.
        if (!fits || conversion == '\0') {
            return false;
        }
    }
    return true;
}
