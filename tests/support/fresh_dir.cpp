#include "tests/support/fresh_dir.h"

#include <cstdlib>
#include <stdexcept>

std::string MakeFreshDir() {
    char pattern[] = "/tmp/lanfeed-temp-XXXXXX";
    // Never fall back to some other directory: the caller removes this one.
    if (!mkdtemp(pattern)) {
        throw std::runtime_error("mkdtemp failed");
    }
    return std::string(pattern) + "/";
}
