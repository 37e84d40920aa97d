// Texts of a resource script (.rc): quoted strings as windres reads them.
#pragma once

#include <string>

// `text` (UTF-8, as the language tables hold it) as a quoted string of a
// resource script written with "#pragma code_page(65001)": '"' doubled,
// '\\' escaped, tab and line feed as \t and \n, every other byte as it is, so
// '&' stays the mnemonic mark. Returns false (and leaves `quoted` unspecified)
// for any other control character, which a script cannot carry unchanged.
bool QuoteRcText(const char* text, std::string& quoted);
