/*
 * Quotes a UTF-8 text for a resource script by escaping quotes, backslashes, tabs and line feeds,
 * and refuses any other control byte.
 */
#include "tools/lang_rc/rc_text.h"

bool QuoteRcText(const char* text, std::string& quoted) {
    quoted = "\"";
    for (const char* c = text; *c; ++c) {
        switch (*c) {
            case '"':
                quoted += "\"\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\t':
                quoted += "\\t";
                break;
            case '\n':
                quoted += "\\n";
                break;
            default:
                // The unsigned cast keeps UTF-8 bytes of 0x80 and above, which are negative as
                // plain char, from counting as control characters.
                if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) {
                    return false;
                }
                quoted += *c;
        }
    }
    quoted += '"';
    return true;
}
