// What the fuzz targets share: the language library's strings, the log brought
// up over a store of its own, and a check that stops the run with a message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "log/activity_log.h"
#include "platform/res_library.h"
#include "platform/res_strings.h"
#include "tests/support/store_rows.h"

// Stops the run, so that libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition, what)                                                 \
    do {                                                                            \
        if (!(condition)) {                                                         \
            std::fprintf(stderr, "fuzz check failed: %s (%s)\n", what, #condition); \
            std::abort();                                                           \
        }                                                                           \
    } while (0)

// Loads the language library built beside the core, so that lines carry the
// program's real formats, and brings the log up for `store`. Once per process.
inline void StartFuzzLog(CLogStore* store) {
    // Kept loaded: libFuzzer counts coverage in the library's own counters,
    // which must not go away under it.
    static HRESMODULE library = LoadResLibrary(LANFEED_LANG_LIBRARY);
    FUZZ_CHECK(library != nullptr, "the language library loads");
    SetResStrings(GetResTable(library));
    OpenActivityLogFor(store);
}

// Every row the log made: a timestamp, then at most the longest line.
inline void CheckLogRows(const std::vector<std::string>& rows) {
    for (const std::string& row : rows) {
        FUZZ_CHECK(row.size() <= static_cast<std::size_t>(kLogLineMax), "a row fits a record");
        FUZZ_CHECK(row.size() >= 22 && row[0] == '[' && row[20] == ']', "a row has its timestamp");
        for (unsigned char byte : row) {
            FUZZ_CHECK(byte >= 0x20 && byte != 0x7F, "no control character in a row");
        }
    }
}
