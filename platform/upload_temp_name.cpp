#include <cstddef>

#include "platform/upload_file.h"

bool StartsWithUploadTempPrefix(const char* szName) {
    for (std::size_t i = 0; kUploadTempPrefix[i] != '\0'; ++i) {
        char c = szName[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        // The prefix is lower case; the end of a shorter name stops here too.
        if (c != kUploadTempPrefix[i]) {
            return false;
        }
    }
    return true;
}
