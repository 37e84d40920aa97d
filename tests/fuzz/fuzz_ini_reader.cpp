// "lanfeed.ini" as any bytes: the reader behind the language library's name
// and the TFTP options switch.
//
// Checks: the value is terminated within the buffer, its length is what the
// reader returns, and a smaller buffer gets the same value cut.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ini_reader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (g_path.empty()) {
        char pattern[] = "/tmp/lanfeed-fuzz-ini-XXXXXX";
        int file = mkstemp(pattern);
        FUZZ_CHECK(file >= 0, "a temporary file");
        close(file);
        g_path = pattern;
    }
    FILE* file = std::fopen(g_path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr, "the file opens");
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    const char* keys[][2] = {{"lang", "rc"}, {"tftp", "options"}, {"LANG", "RC"}, {"", ""}};
    for (const auto& key : keys) {
        char whole[300];
        std::memset(whole, 'Z', sizeof whole);
        std::size_t length =
            ReadIniString(key[0], key[1], "default", whole, sizeof whole, g_path.c_str());
        FUZZ_CHECK(length < sizeof whole && whole[length] == '\0' && std::strlen(whole) == length,
                   "the value ends where its length says");
        for (std::size_t capacity : {1, 2, 8}) {
            char cut[8];
            std::memset(cut, 'Z', sizeof cut);
            std::size_t cutLength =
                ReadIniString(key[0], key[1], "default", cut, capacity, g_path.c_str());
            FUZZ_CHECK(cutLength < capacity && cut[cutLength] == '\0', "a cut value fits");
            FUZZ_CHECK(cutLength == std::min(length, capacity - 1) &&
                           std::memcmp(cut, whole, cutLength) == 0,
                       "a cut value is the value's start");
        }
    }
    return 0;
}
