// Log lines made from hostile text: names and numbers from the network go
// through the language library's formats into the log's store, or, once the
// store is detached, straight into the log file.
//
// Input: one control byte (bit 0: the store is detached; bits 1-2: which
// format), then the text.
// Checks: a row is the timestamp and the formatted text with each control
// character written as "\xNN", cut to the longest line but never inside an
// escape; nothing of the text is lost before the cut.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "lang/resource_ids.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

CLogStore g_store;
// A store whose window has gone: its lines go straight to the file.
CLogStore g_detachedStore;

// `text` as a log line must show it: control characters as "\xNN".
std::string Visible(const char* text) {
    std::string visible;
    for (const char* p = text; *p; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            visible += escape;
        } else {
            visible += *p;
        }
    }
    return visible;
}
bool g_bStarted = false;

}  // namespace

// The formats come from the language library, as in the program.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (!g_bStarted) {
        StartFuzzLog(&g_store);
        DetachLogStore(&g_detachedStore);
        g_bStarted = true;
    }
    if (size < 1) {
        return -1;
    }
    const bool detached = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char* szText = text.c_str();  // as a datagram's name, up to its first NUL
    int number = 0;
    std::memcpy(&number, text.data(), std::min(sizeof number, text.size()));

    g_pLogStore = detached ? &g_detachedStore : &g_store;
    char expected[4096];
    switch ((data[0] >> 1) & 3) {
        case 0:
            LogMessage(LoadResString(IDS_SENDING), szText);
            std::snprintf(expected, sizeof expected, LoadResString(IDS_SENDING), szText);
            break;
        case 1:
            LogMessage(LoadResString(IDS_OPEN_FAILED), szText);
            std::snprintf(expected, sizeof expected, LoadResString(IDS_OPEN_FAILED), szText);
            break;
        case 2:
            LogMessage(LoadResString(IDS_NOT_READ_REQUEST), number);
            std::snprintf(expected, sizeof expected, LoadResString(IDS_NOT_READ_REQUEST), number);
            break;
        default:
            LogMessage("%s", szText);
            std::snprintf(expected, sizeof expected, "%s", szText);
            break;
    }
    g_pLogStore = &g_store;
    std::vector<std::string> rows = TakeStoreRows(g_store);
    if (detached) {
        FUZZ_CHECK(rows.empty(), "a detached store takes no row");
        return 0;
    }
    FUZZ_CHECK(rows.size() == 1, "one row per line");
    CheckLogRows(rows);
    const std::string whole = rows[0].substr(0, 22) + Visible(expected);
    const auto max = static_cast<std::size_t>(kLogLineMax);
    FUZZ_CHECK(whole.compare(0, rows[0].size(), rows[0]) == 0,
               "the row is the timestamp and the visible text");
    FUZZ_CHECK(rows[0].size() == std::min(whole.size(), max) ||
                   (whole.size() > max && rows[0].size() + 4 > max &&
                    whole.compare(rows[0].size(), 2, "\\x") == 0),
               "the row is cut only where it must be, and never inside an escape");
    return 0;
}
#pragma GCC diagnostic pop
