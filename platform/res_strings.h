// String resources of the language library, for code without widgets.
#pragma once

#include <cstdint>

struct LangResources;

// Makes `table` the source of every string: copies its string table into
// storage that lives for the whole process, so that texts stay valid after
// the library is unloaded. A null table leaves no strings. Call before any
// thread that reads strings starts. A string of the system's catalogue
// (lang/string_catalogue.h) whose printf conversions do not fit the arguments
// it is used with is kept as "", as if the library lacked it.
// User-interface thread only.
void SetResStrings(const LangResources* table);

// Returns the text of string resource `id` of the current language library.
// When the library has no such string (or one that was refused), or none is
// loaded, returns the English text of the string catalogue for the strings
// added after the first libraries, and "" for the others. The pointer stays
// valid for the life of the process (the shell copies the string table when
// it loads the library), so service threads may keep using a text while the
// program shuts down. Safe to call from any thread.
const char* LoadResString(uint32_t id);
