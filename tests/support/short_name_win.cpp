/*
 * Asks Windows for the short form of `path` and returns its last component. It returns "" when the
 * call fails, when the name does not fit the buffer, or when the short leaf equals the long one.
 */
#include <windows.h>

#include "tests/support/short_name.h"

std::string ShortNameOf(const std::string& path) {
    char szShort[MAX_PATH];
    DWORD length = GetShortPathNameA(path.c_str(), szShort, sizeof szShort);
    if (length == 0 || length >= sizeof szShort) {
        return "";
    }
    std::string shortPath(szShort, length);
    std::size_t separator = shortPath.find_last_of("\\/");
    std::string leaf = separator == std::string::npos ? shortPath : shortPath.substr(separator + 1);
    // A name that already fits 8.3 is its own short form: no alias then.
    std::size_t longSeparator = path.find_last_of("\\/");
    std::string longLeaf =
        longSeparator == std::string::npos ? path : path.substr(longSeparator + 1);
    return leaf == longLeaf ? "" : leaf;
}
