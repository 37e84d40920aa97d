// Writing an INI profile: one whole section (the framework's recent-file
// list) or one key (the window's settings).
#pragma once

#include <string>
#include <utility>
#include <vector>

// Replaces section `section` of the INI file `path` with the given key/value
// pairs, in that order, keeping every other section and line as it was. An
// empty list removes the section. The file (and its directory) is created when
// missing. Written to a temporary file first and renamed, so a reader never
// sees half a file. Returns false when the file cannot be written.
// Safe to call from any thread (not concurrently for the same file).
bool WriteIniSection(const char* path, const char* section,
                     const std::vector<std::pair<std::string, std::string>>& entries);

// Sets key `key` of section `section` to `value`, in place of the key's line
// when the section has one, keeping every other line as it was; the section
// is added at the end when missing. Written the same way as above.
bool WriteIniString(const char* path, const char* section, const char* key, const char* value);
