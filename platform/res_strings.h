// String resources of the language library, for code without widgets.
#pragma once

#include <cstdint>

// Returns the text of string resource `id` of the current language library, or
// "" when the library has no such string or none is loaded. The pointer stays
// valid for the life of the process (the shell copies the string table when it
// loads the library), so service threads may keep using a text while the
// program shuts down. Safe to call from any thread.
const char* LoadResString(uint32_t id);
