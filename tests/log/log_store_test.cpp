// The log's store without any window: its rules, and many logging threads
// with a reader that looks, clears and detaches as a window would (also run
// under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "log/activity_log.h"
#include "log/log_store.h"
#include "tests/log/numbered_lines.h"
#include "tests/support/log_messages.h"
#include "tests/support/store_rows.h"
#include "tests/support/temp_dir.h"

namespace {

// The buffer is filled with '#' so a copy left unterminated shows as extra characters. ReadRow's
// return must equal the length of the text copied: "one" into a capacity of 3 returns 2 and gives
// "on".
std::string ReadRowText(CLogStore& store, uint64_t number, int capacity = 64) {
    std::vector<char> buf(static_cast<size_t>(capacity), '#');
    int copied = store.ReadRow(number, buf.data(), capacity);
    EXPECT_EQ(copied, static_cast<int>(std::string(buf.data()).size()));
    return buf.data();
}

// Counts OnLogStoreChanged calls; the counter is atomic so calls from logging threads and reads
// from the test's thread do not race.
class CCountingWatcher : public ILogStoreWatcher {
  public:
    virtual ~CCountingWatcher() = default;
    void OnLogStoreChanged() override { ++m_told; }
    std::atomic<int> m_told{0};
};

}  // namespace

// The threshold passed is 2, yet a third row is still held. The fourth append, with no batch to
// take rows, is refused as kSpillNeeded and changes nothing; repeated with a batch, the three held
// rows move into it and "4" becomes the only held row.
TEST(LogStore, appends_and_hands_out_a_batch_only_above_the_threshold) {
    struct Step {
        const char* text;
        bool withBatch;
        LogAppend expected;
        std::vector<std::string> batch;
        std::vector<std::string> held;
    };
    const Step steps[] = {
        {"1", false, LogAppend::kAppended, {}, {"1"}},
        {"2", false, LogAppend::kAppended, {}, {"1", "2"}},
        {"3", false, LogAppend::kAppended, {}, {"1", "2", "3"}},
        {"4", false, LogAppend::kSpillNeeded, {}, {"1", "2", "3"}},
        {"4", true, LogAppend::kSpilled, {"1", "2", "3"}, {"4"}},
        {"5", true, LogAppend::kAppended, {}, {"4", "5"}},
    };
    CLogStore store;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        CLogRows batch;
        // Steps that pass nullptr leave the local batch empty, which is why their expected batch
        // is {}.
        EXPECT_EQ(store.Append(step.text, 2, step.withBatch ? &batch : nullptr), step.expected);
        EXPECT_EQ(ToStrings(batch), step.batch);
        EXPECT_EQ(StoreRows(store), step.held);
    }
    // The rows that left in the batch are numbered 0 to 2 and gone.
    CLogStoreLook look = store.Look();
    // Rows keep their numbers after leaving: 0 to 2 went out in the batch, so the first held row
    // is number 3, and "4" and "5" make a count of 2.
    EXPECT_EQ(look.m_firstRow, 3u);
    EXPECT_EQ(look.m_count, 2);
}

TEST(LogStore, reads_rows_by_number_and_a_row_gone_or_not_yet_there_is_empty) {
    CLogStore store;
    for (const char* text : {"zero", "one", "two"}) {
        ASSERT_TRUE(AppendStoreRow(store, text));
    }
    struct Case {
        uint64_t number;
        int capacity;
        std::string expected;
    };
    // Row 1 at capacity 3 gives two characters and the terminator; number 3 is not yet appended
    // and reads as empty.
    const Case held[] = {{0, 64, "zero"}, {2, 64, "two"}, {1, 3, "on"}, {3, 64, ""}};
    for (const Case& c : held) {
        EXPECT_EQ(ReadRowText(store, c.number, c.capacity), c.expected) << c.number;
    }
    EXPECT_EQ(store.RowText(1), "one");

    CLogRows cleared;
    // Clear hands the cleared rows out in order but keeps the numbering, so "three" becomes row 3
    // and the old numbers 0 to 2 read as empty.
    store.Clear(&cleared);
    EXPECT_EQ(ToStrings(cleared), (std::vector<std::string>{"zero", "one", "two"}));
    ASSERT_TRUE(AppendStoreRow(store, "three"));
    // The rows cleared are gone for good; the new one has the next number.
    EXPECT_EQ(ReadRowText(store, 0), "");
    EXPECT_EQ(store.RowText(2), "");
    EXPECT_EQ(ReadRowText(store, 3), "three");
    CLogStoreLook look = store.Look();
    EXPECT_EQ(look.m_firstRow, 3u);
    EXPECT_EQ(look.m_count, 1);
}

TEST(LogStore, detached_takes_nothing_and_hands_its_rows_out_in_the_same_step) {
    CLogStore store;
    CCountingWatcher watcher;
    store.SetWatcher(&watcher);
    ASSERT_TRUE(AppendStoreRow(store, "held"));
    CLogRows taken;
    // Detach empties the store into `taken` and marks it detached in one call, so each held row
    // comes out exactly once.
    store.Detach(&taken);
    EXPECT_EQ(ToStrings(taken), std::vector<std::string>{"held"});
    EXPECT_TRUE(store.IsDetached());

    CLogRows batch;
    // Every append to a detached store returns kDetached, with or without a batch and even at a
    // threshold of 0, and hands nothing out.
    EXPECT_EQ(store.Append("late", 0, &batch), LogAppend::kDetached);
    EXPECT_EQ(store.Append("late", 0, nullptr), LogAppend::kDetached);
    EXPECT_TRUE(batch.Empty());
    EXPECT_TRUE(StoreRows(store).empty());
    EXPECT_EQ(store.Look().m_count, 0);
    EXPECT_EQ(store.RowText(0), "");
    store.SetWatcher(&watcher);
    // The watcher set again sees no call from this clear: the count stays at 1, the call made by
    // the "held" append before the detach.
    store.Clear();
    EXPECT_FALSE(AppendStoreRow(store, "later"));
    EXPECT_EQ(watcher.m_told, 1) << "a detached store tells nobody";
}

// The watcher is told at the first change after a look and not again until the next look: 1000
// appends give one call, and a clear counts as a change like an append.
TEST(LogStore, tells_its_watcher_once_until_the_next_look) {
    CLogStore store;
    CCountingWatcher watcher;
    store.SetWatcher(&watcher);
    for (int i = 0; i < 1000; ++i) {
        AppendStoreRow(store, "a flood of lines");
    }
    EXPECT_EQ(watcher.m_told, 1);
    store.Look();
    EXPECT_EQ(watcher.m_told, 1) << "a look alone is no change";
    AppendStoreRow(store, "one more");
    AppendStoreRow(store, "and another");
    EXPECT_EQ(watcher.m_told, 2);
    store.Look();
    store.Clear();
    EXPECT_EQ(watcher.m_told, 3) << "a clear is a change too";
    // With no watcher, later changes tell nobody, so the count stays at 3.
    store.SetWatcher(nullptr);
    store.Look();
    AppendStoreRow(store, "nobody to tell");
    EXPECT_EQ(watcher.m_told, 3);
}

// LogMessage from many threads into a store of the test's own and a log file,
// while a reader looks at the store as the window does.
class CLogStoreWriters : public testing::Test {
  protected:
    static constexpr int kThreads = 8;
    static constexpr int kLinesPerThread = 12500;  // 100,000 lines in all

    // The file is opened in append mode and the global store pointer aimed at this fixture's
    // store, so LogMessage fills both; TearDown clears the store pointer before CloseActivityLog
    // closes the file.
    void SetUp() override {
        m_logPath = m_dir.Path() + "lanfeed.log";
        g_pLogFile = std::fopen(m_logPath.c_str(), "ab");
        ASSERT_NE(g_pLogFile, nullptr);
        g_pLogStore = &m_store;
    }
    void TearDown() override {
        g_pLogStore = nullptr;
        CloseActivityLog();
    }

    // Logs every numbered line from kThreads threads while `reader` runs on
    // this thread until they have all ended.
    void LogWhile(const std::function<void(const std::atomic<int>& logged)>& reader) {
        // logged is only a rough progress figure for the reader, so relaxed increments suffice;
        // ended counts the threads that have finished.
        std::atomic<int> logged{0};
        std::atomic<int> ended{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLinesPerThread; ++i) {
                    LogMessage("thread %d line %d", t, i);
                    logged.fetch_add(1, std::memory_order_relaxed);
                }
                ended.fetch_add(1);
            });
        }
        // The reader runs over and over on this thread until every logging thread has ended; the
        // threads are joined afterwards.
        while (ended < kThreads) {
            reader(logged);
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }

    std::vector<std::string> FileRecords() {
        {
            // Flushing under g_csLogFile keeps a logging thread from writing during the flush, so
            // the file then read holds only whole records.
            std::lock_guard<std::mutex> lock(g_csLogFile);
            std::fflush(g_pLogFile);
        }
        bool wellFormed = false;
        std::vector<std::string> records = SplitRecords(ReadWholeFile(m_logPath), &wellFormed);
        EXPECT_TRUE(wellFormed) << "a record cut or run together with the next";
        return records;
    }

    CTempDir m_dir;
    std::string m_logPath;
    CLogStore m_store;
};

TEST_F(CLogStoreWriters, every_line_once_in_order_while_a_window_looks_and_clears) {
    CLogRows cleared;
    int clears = 0;
    int looks = 0;
    auto nextClear = std::chrono::steady_clock::now();
    LogWhile([&](const std::atomic<int>&) {
        // As the window's refresh: what is held, and the newest rows' texts.
        CLogStoreLook look = m_store.Look();
        ++looks;
        // Reads at most the 20 newest rows of the look. A clear or batch after the look may remove
        // them, and RowText then gives an empty string, never the text of a row numbered
        // otherwise.
        for (int i = 1; i <= 20 && i <= look.m_count; ++i) {
            std::string row =
                m_store.RowText(look.m_firstRow + static_cast<uint64_t>(look.m_count - i));
            // compare(22, 7, "thread ") checks the text just after the 22-character stamp.
            EXPECT_TRUE(row.empty() || row.compare(22, 7, "thread ") == 0) << row;
        }
        // As the user: a clear now and then.
        if (std::chrono::steady_clock::now() >= nextClear) {
            m_store.Clear(&cleared);
            ++clears;
            // Each clear is planned 3 ms after the previous plan, not after now, so after a slow
            // look several clears can follow one another.
            nextClear += std::chrono::milliseconds(3);
        }
        std::this_thread::yield();
    });
    std::vector<std::string> file = FileRecords();
    std::vector<std::string> held = StoreRows(m_store);
    std::printf("%d looks, %d clears: %zu lines in the file, %d cleared, %zu held\n", looks, clears,
                file.size(), cleared.Count(), held.size());
    EXPECT_GT(clears, 0);
    // With no detach, rows reach the file only in whole batches of 2049, so its record count is a
    // multiple of 2049.
    EXPECT_EQ(file.size() % 2049, 0u) << "a batch was cut short";
    // Each of the 100,000 numbered lines must be in exactly one of the file, the cleared rows or
    // the held rows, with each thread's lines in order.
    ExpectEveryNumberedLineOnce({{"file", file}, {"cleared", ToStrings(cleared)}, {"held", held}},
                                kThreads, kLinesPerThread);
}

TEST_F(CLogStoreWriters, the_window_going_mid_stream_keeps_every_line_in_the_file_in_order) {
    bool detached = false;
    LogWhile([&](const std::atomic<int>& logged) {
        m_store.Look();
        // Detaches once half the lines, 50,000, have been logged, while all 8 threads keep
        // logging.
        if (!detached && logged.load() >= kThreads * kLinesPerThread / 2) {
            DetachLogStore(&m_store);
            detached = true;
        }
        std::this_thread::yield();
    });
    ASSERT_TRUE(detached);
    // After the detach the store holds no rows, so every line must be found in the file alone.
    EXPECT_TRUE(StoreRows(m_store).empty());
    // Batches, the rows taken at detach and the lines after it all reach the
    // file, and each thread's lines keep their order across all three.
    ExpectEveryNumberedLineOnce({{"file", FileRecords()}}, kThreads, kLinesPerThread);
}
