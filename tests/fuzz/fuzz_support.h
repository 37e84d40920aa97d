// What the fuzz targets share: the language library's strings, a log view that
// keeps its rows, and a check that stops the run with a message.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "log/activity_log.h"
#include "log/log_view.h"
#include "platform/res_library.h"
#include "platform/res_strings.h"

// Stops the run, so that libFuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition, what)                                                 \
    do {                                                                            \
        if (!(condition)) {                                                         \
            std::fprintf(stderr, "fuzz check failed: %s (%s)\n", what, #condition); \
            std::abort();                                                           \
        }                                                                           \
    } while (0)

// A view that keeps every row, or refuses them all while detached (the lines
// then go to the log file, as after the window has closed).
class CFuzzLogView : public ILogView {
  public:
    virtual ~CFuzzLogView() = default;
    int CountRows() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<int>(m_rows.size());
    }
    int InsertRow(int, const char* text) override { return Append(text); }
    int ReadRow(int, char* buf, int capacity) override {
        if (capacity > 0) {
            buf[0] = '\0';
        }
        return 0;
    }
    void DeleteAllRows() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rows.clear();
    }
    void ScrollToEnd() override {}
    void Repaint() override {}
    int HandOutRows(ILogRowSink* sink) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const std::string& row : m_rows) {
            if (sink) {
                sink->OnRow(row.c_str(), static_cast<int>(row.size()));
            }
        }
        return static_cast<int>(m_rows.size());
    }
    int AppendRow(const char* text, int overflowAbove, ILogRowSink* spill) override {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_bDetached && static_cast<int>(m_rows.size()) > overflowAbove) {
                for (const std::string& row : m_rows) {
                    if (spill) {
                        spill->OnRow(row.c_str(), static_cast<int>(row.size()));
                    }
                }
                m_rows.clear();
            }
        }
        return Append(text);
    }

    void SetDetached(bool detached) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bDetached = detached;
    }
    std::vector<std::string> TakeRows() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> rows;
        rows.swap(m_rows);
        return rows;
    }

  private:
    int Append(const char* text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bDetached) {
            return -1;
        }
        m_rows.emplace_back(text);
        return static_cast<int>(m_rows.size()) - 1;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_rows;
    bool m_bDetached = false;
};

// Loads the language library built beside the core, so that lines carry the
// program's real formats, and brings the log up for `view`. Once per process.
inline void StartFuzzLog(CFuzzLogView* view) {
    // Kept loaded: libFuzzer counts coverage in the library's own counters,
    // which must not go away under it.
    static HRESMODULE library = LoadResLibrary(LANFEED_LANG_LIBRARY);
    FUZZ_CHECK(library != nullptr, "the language library loads");
    SetResStrings(GetResTable(library));
    OpenActivityLogFor(view);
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
