// Reading "key=value" INI files. Stands in for GetPrivateProfileStringA.
#pragma once

#include <cstddef>

// Copies the value of `key` in `section` of the INI file `path` into buf
// (capacity bytes; cut to capacity-1 characters and terminated). Section and
// key are matched without regard to case; the first match counts. When the
// file, the section or the key is absent, `defaultValue` is copied instead. A
// key present with an empty value gives "". Spaces around keys and values are
// dropped, and one pair of matching quotes around a value is removed. Lines
// starting with ';' are comments. The file is never written.
// Returns the number of characters copied. Safe to call from any thread.
std::size_t ReadIniString(const char* section, const char* key, const char* defaultValue, char* buf,
                          std::size_t capacity, const char* path);
