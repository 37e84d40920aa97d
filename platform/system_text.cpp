#include "platform/system_text.h"

#include <cstring>
#include <ctime>

const char* ErrorText(int error, char* scratch, std::size_t size) {
    // The GNU strerror_r gives this thread its own text (maybe in `scratch`),
    // "Unknown error N" for a number it does not know.
    return strerror_r(error, scratch, size);
}

CLocalTime LocalTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}
