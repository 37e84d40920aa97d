// The activity log in-process: lines, batches, the file, several logging
// threads, Clear and the window's closing, with the store shown by a real list
// widget.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/qt/log_list.h"
#include "log/activity_log.h"
#include "tests/log/log_test_support.h"
#include "tests/log/log_test_view.h"

namespace {

// Builds the message text that CheckNumberedLines parses back with "thread %d line %d"; tests log
// it either through "%s" or through that same format, so both paths give identical records.
std::string Numbered(int thread, int line) {
    return "thread " + std::to_string(thread) + " line " + std::to_string(line);
}

// Checks that every record is a line from Numbered(), that no line comes
// twice and that each thread's lines keep their order. Returns how many lines
// each thread has in `lines`.
std::map<int, int> CheckNumberedLines(const std::vector<std::string>& lines) {
    // Records start with a 22-character timestamp "[YYYY-MM-DD HH:MM:SS] ", so parsing and
    // duplicate checks start at offset 22. The duplicate check compares only the message, because
    // a line written twice could carry different timestamps. Lines lost in between are not caught
    // here; callers compare the returned counts with what was logged.
    std::set<std::string> seen;
    std::map<int, int> lastOfThread;
    std::map<int, int> countOfThread;
    for (const std::string& line : lines) {
        int thread = -1;
        int number = -1;
        EXPECT_GE(line.size(), 22u);
        // The length test comes before sscanf so that a short or empty record (such as a bare
        // timestamp) is reported as a failure instead of being read past its end.
        if (line.size() < 22 ||
            std::sscanf(line.c_str() + 22, "thread %d line %d", &thread, &number) != 2) {
            ADD_FAILURE() << "not a logged line: \"" << line << "\"";
            continue;
        }
        EXPECT_TRUE(IsLogLine(line, Numbered(thread, number))) << line;
        EXPECT_TRUE(seen.insert(line.substr(22)).second) << "twice: " << line;
        auto last = lastOfThread.find(thread);
        if (last != lastOfThread.end()) {
            // Numbers must rise strictly within a thread. Gaps are allowed, because a Clear may
            // remove lines, but a line written twice or a batch written out of order fails.
            EXPECT_GT(number, last->second) << "out of order: " << line;
        }
        lastOfThread[thread] = number;
        ++countOfThread[thread];
    }
    return countOfThread;
}

}  // namespace

// The stamp has whole seconds and is parsed back as local time. Setting tm_isdst to -1 makes
// mktime decide daylight saving itself, so the result can be compared with time() taken before and
// after the logging.
TEST_F(CActivityLogTest, first_line_is_timestamped_in_local_time_and_reaches_the_screen) {
    std::time_t before = std::time(nullptr);
    OnLoggingThreads(1, [](int) { LogMessage("request %d from %s", 7, "10.0.0.2"); });
    std::time_t after = std::time(nullptr);

    std::vector<std::string> rows = ListRows();
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(IsLogLine(rows[0], "request 7 from 10.0.0.2")) << rows[0];
    std::tm stamp{};
    ASSERT_NE(strptime(rows[0].c_str(), "[%Y-%m-%d %H:%M:%S] ", &stamp), nullptr);
    stamp.tm_isdst = -1;
    std::time_t logged = std::mktime(&stamp);
    EXPECT_GE(logged, before);
    EXPECT_LE(logged, after);

    // The widget is told within a refresh of the timer.
    QAbstractItemModel* model = LogListModel(*m_pList);
    ASSERT_TRUE(RunEventLoopUntil([&] { return model->rowCount() == 1; }));
    EXPECT_EQ(model->index(0, 0).data().toString().toStdString(), rows[0]);
    // A single line is far below a batch, so it stays in the list and nothing reaches the file
    // yet.
    EXPECT_TRUE(FileRecords().empty());
}

TEST_F(CActivityLogTest, messages_are_formatted_once_and_cut_to_fit_a_record) {
    const std::string longText(5000, 'x');
    struct Case {
        const char* name;
        void (*log)(const std::string& longText);
        std::string message;
    };
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
    // LogMessage("") is checked as a printf format, so the zero-length warning is switched off for
    // these cases only.
    const std::vector<Case> cases = {
        {"empty format", [](const std::string&) { LogMessage(""); }, ""},
        {"percent in the text", [](const std::string&) { LogMessage("%s", "100%d done %s %%n"); },
         "100%d done %s %%n"},
        {"percent escaped in the format", [](const std::string&) { LogMessage("50%% of %d", 8); },
         "50% of 8"},
        {"bytes that are not UTF-8 stay as they are",
         [](const std::string&) { LogMessage("caf\xe9 \x80\xff"); }, "caf\xe9 \x80\xff"},
        {"a conversion that fails leaves the timestamp alone",
         [](const std::string&) { LogMessage("text %ls", L"\xd800"); }, ""},
        {"control characters show as escapes, nothing else changes",
         [](const std::string&) {
             // Bytes below 0x20 and 0x7F become uppercase "\xHH" escapes. A backslash in the text
             // and bytes from 0x80 up pass through unchanged, so the literal "\x0A" in the
             // argument looks the same as a real escape.
             LogMessage("name %s!", "a\r\nb\x1b[2J\x7f\t\x01\x1f \\x0A~\x80");
         },
         "name a\\x0D\\x0Ab\\x1B[2J\\x7F\\x09\\x01\\x1F \\x0A~\x80!"},
        {"an escape that does not fit whole is left out",
         [](const std::string& text) { LogMessage("%.998s\n", text.c_str()); },
         std::string(998, 'x')},
        {"longest message that fits (999)",
         [](const std::string& text) { LogMessage("%.999s", text.c_str()); },
         std::string(999, 'x')},
        {"one more is cut", [](const std::string& text) { LogMessage("%.1000s", text.c_str()); },
         std::string(999, 'x')},
        {"far too long is cut", [](const std::string& text) { LogMessage("%s", text.c_str()); },
         std::string(999, 'x')},
    };
#pragma GCC diagnostic pop
    OnLoggingThreads(1, [&](int) {
        for (const Case& c : cases) {
            c.log(longText);
        }
    });
    std::vector<std::string> rows = ListRows();
    ASSERT_EQ(rows.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_TRUE(IsLogLine(rows[i], cases[i].message)) << cases[i].name << ": " << rows[i];
    }
    // The empty message still gives a full record: only the 22-character timestamp, ending in its
    // space.
    EXPECT_EQ(rows[0].size(), 22u);
    EXPECT_EQ(rows[0][21], ' ');
    // The last case is cut to 999 characters, so the test expects kLogLineMax to be 22 + 999 =
    // 1021. The "%.998s\n" case shows why that case is dropped whole: the newline's four-character
    // escape would make 1002 characters.
    EXPECT_EQ(rows.back().size(), static_cast<size_t>(kLogLineMax));

    FlushLogView();
    std::fflush(g_pLogFile);
    std::string content = ReadWholeFile(m_logPath);
    size_t expectedSize = 0;
    for (const std::string& row : rows) {
        // Each row is stored with CR LF after it, so the file size is the sum of row length plus
        // 2.
        expectedSize += row.size() + 2;
    }
    EXPECT_EQ(content.size(), expectedSize);
    // The empty message's record: the 22-character timestamp, CR LF.
    EXPECT_EQ(content.substr(21, 3), " \r\n");
    bool wellFormed = false;
    EXPECT_EQ(SplitRecords(content, &wellFormed), rows);
    EXPECT_TRUE(wellFormed);
    // The flush leaves the rows where they are.
    EXPECT_EQ(ListRows(), rows);
}

TEST_F(CActivityLogTest, batch_of_2049_goes_to_the_file_on_the_next_line) {
    std::vector<std::string> rows;
    OnLoggingThreads(1, [](int) {
        for (int i = 0; i < 2048; ++i) {
            LogMessage("%s", Numbered(0, i).c_str());
        }
    });
    EXPECT_EQ(static_cast<int>(ListRows().size()), 2048);
    EXPECT_TRUE(FileRecords().empty());

    OnLoggingThreads(1, [](int) { LogMessage("%s", Numbered(0, 2048).c_str()); });
    rows = ListRows();
    ASSERT_EQ(rows.size(), 2049u);
    EXPECT_TRUE(FileRecords().empty());

    OnLoggingThreads(1, [](int) { LogMessage("%s", Numbered(0, 2049).c_str()); });
    EXPECT_EQ(FileRecords(), rows);
    std::vector<std::string> left = ListRows();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(IsLogLine(left[0], Numbered(0, 2049))) << left[0];
    QAbstractItemModel* model = LogListModel(*m_pList);
    EXPECT_TRUE(RunEventLoopUntil([&] { return model->rowCount() == 1; }));
}

TEST_F(CActivityLogTest, many_threads_across_many_batches_lose_and_double_nothing) {
    constexpr int kThreads = 4;
    constexpr int kLines = 4000;
    OnLoggingThreads(kThreads, [](int thread) {
        for (int i = 0; i < kLines; ++i) {
            LogMessage("thread %d line %d", thread, i);
        }
    });
    std::vector<std::string> records = FileRecords();
    // Only whole batches reach the file while the window is open.
    EXPECT_EQ(records.size() % 2049, 0u);
    // With N lines, a batch goes out each time line number 2049k+1 arrives, which gives (N-1)/2049
    // batches. Here 16000 lines give 15999/2049 = 7 batches (14343 records), and 1657 rows stay
    // held until CloseView writes them.
    EXPECT_EQ(records.size() / 2049, (kThreads * kLines - 1) / 2049u);

    CloseView();
    records = FileRecords();
    std::map<int, int> counts = CheckNumberedLines(records);
    for (int thread = 0; thread < kThreads; ++thread) {
        EXPECT_EQ(counts[thread], kLines) << "thread " << thread;
    }
}

// The timer fires only while the event loop runs during the logging; clears > 0 shows that it
// really interleaved with the threads. An empty record would fail the parse in CheckNumberedLines.
TEST_F(CActivityLogTest, clear_now_and_then_never_doubles_a_line_nor_writes_an_empty_one) {
    constexpr int kThreads = 4;
    constexpr int kLines = 4000;
    int clears = 0;
    QTimer clearTimer;
    clearTimer.setInterval(2);
    QObject::connect(&clearTimer, &QTimer::timeout, [&] {
        m_pList->ClearRows();
        ++clears;
    });
    clearTimer.start();
    OnLoggingThreads(kThreads, [](int thread) {
        for (int i = 0; i < kLines; ++i) {
            LogMessage("thread %d line %d", thread, i);
        }
    });
    clearTimer.stop();
    EXPECT_GT(clears, 0);
    std::vector<std::string> records = FileRecords();
    EXPECT_EQ(records.size() % 2049, 0u) << "a batch was cut by a clear";

    CloseView();
    std::vector<std::string> lines = FileRecords();
    // Closing only appends the rows still held. Rows removed by a Clear are never written, so each
    // thread can have fewer than kLines records but never more.
    EXPECT_GE(lines.size(), records.size());
    std::map<int, int> counts = CheckNumberedLines(lines);
    for (const auto& [thread, count] : counts) {
        EXPECT_LE(count, kLines) << "thread " << thread;
    }
}

// One closing scenario: `logged` lines, an optional Clear, then `loggedAfterClear` lines, and
// `expected` is the number of rows the list must hold just before closing.
struct ClosingCase {
    const char* name;
    int logged;
    bool clearAfter;
    int loggedAfterClear;
    size_t expected;
};

// Names the case in test listings.
void PrintTo(const ClosingCase& c, std::ostream* os) {
    *os << c.name;
}

class CClosingTest : public CActivityLogTest, public testing::WithParamInterface<ClosingCase> {};

TEST_P(CClosingTest, closing_writes_exactly_the_rows_held) {
    const ClosingCase& c = GetParam();
    OnLoggingThreads(1, [&](int) {
        for (int i = 0; i < c.logged; ++i) {
            LogMessage("before %d", i);
        }
    });
    if (c.clearAfter) {
        m_pList->ClearRows();
    }
    OnLoggingThreads(1, [&](int) {
        for (int i = 0; i < c.loggedAfterClear; ++i) {
            LogMessage("after clear %d", i);
        }
    });
    std::vector<std::string> held = ListRows();
    ASSERT_EQ(held.size(), c.expected);
    CloseView();
    // Comparing the byte count as well shows that closing wrote nothing but the held rows. In the
    // cleared case, 5 lines are logged, the Clear drops them, and 3 lines are logged: only those 3
    // records (plus CR LF each) reach the file.
    EXPECT_EQ(FileRecords(), held);
    size_t bytes = 0;
    for (const std::string& row : held) {
        bytes += row.size() + 2;
    }
    EXPECT_EQ(ReadWholeFile(m_logPath).size(), bytes);
}

INSTANTIATE_TEST_SUITE_P(Rows, CClosingTest,
                         testing::Values(ClosingCase{"ten_held", 10, false, 0, 10},
                                         ClosingCase{"none_held", 0, false, 0, 0},
                                         ClosingCase{"cleared_rows_never_written", 5, true, 3, 3}),
                         [](const testing::TestParamInfo<ClosingCase>& param) {
                             // gtest only accepts letters, digits and underscores in a parameter
                             // name, which is why the case names use underscores.
                             return std::string(param.param.name);
                         });

TEST_F(CActivityLogTest, lines_after_the_window_is_gone_go_straight_to_the_file) {
    constexpr int kThreads = 2;
    constexpr int kLines = 3000;
    std::atomic<int> logged{0};
    std::atomic<int> ended{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Plain threads are used instead of OnLoggingThreads so that this thread can close the
        // window while they are still logging.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                LogMessage("thread %d line %d", t, i);
                ++logged;
            }
            ++ended;
        });
    }
    // `logged` counts both threads, so closing happens after about 1500 of the 6000 lines, leaving
    // most of them to be logged after the window is gone.
    ASSERT_TRUE(RunEventLoopUntil([&] { return logged >= kLines / 2; }));
    CloseView();
    // From here on this thread runs no event loop: a logging thread that still
    // waited for it would never end.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ended < kThreads && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (ended < kThreads) {
        ADD_FAILURE() << "a logging thread waits for the closed window";
        // Returning with a joinable std::thread would call std::terminate, and joining a stuck
        // thread would hang. _Exit ends the process at once instead.
        std::_Exit(1);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Lines held at the close are written by CloseView and later lines go straight to the file, so
    // each thread must have all 3000 records.
    std::map<int, int> counts = CheckNumberedLines(FileRecords());
    for (int thread = 0; thread < kThreads; ++thread) {
        EXPECT_EQ(counts[thread], kLines) << "thread " << thread;
    }
}

TEST_F(CActivityLogTest, without_store_or_file_nothing_is_written_and_nothing_breaks) {
    // No store known yet: the line is dropped and the flush does nothing.
    g_pLogStore = nullptr;
    OnLoggingThreads(1, [](int) { LogMessage("dropped"); });
    FlushLogView();
    EXPECT_EQ(static_cast<int>(ListRows().size()), 0);
    EXPECT_TRUE(FileRecords().empty());

    // No file: batches are still taken out of the store.
    g_pLogStore = &m_store;
    CloseActivityLog();
    OnLoggingThreads(1, [](int) {
        for (int i = 0; i < 2050; ++i) {
            LogMessage("line %d", i);
        }
    });
    FlushLogView();
    std::vector<std::string> rows = ListRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(IsLogLine(rows[0], "line 2049"));
    CloseView();
    OnLoggingThreads(1, [](int) { LogMessage("after the window, without a file"); });
    EXPECT_EQ(ReadWholeFile(m_logPath), "");
}
