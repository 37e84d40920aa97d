#include "tests/support/short_name.h"

std::string ShortNameOf(const std::string& /*path*/) {
    return "";  // POSIX names have no second spelling
}
