// The log view's list showing the log's store: what the widget shows after a
// look, rows that left the store meanwhile, a user-interface thread that does
// not run at all, and Clear and closing while a logging thread holds the lock.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QScrollBar>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/qt/log_list.h"
#include "log/activity_log.h"
#include "tests/log/log_test_support.h"
#include "tests/log/log_test_view.h"
#include "tests/log/numbered_lines.h"
#include "tests/support/store_rows.h"

using CLogListTest = CActivityLogTest;

TEST_F(CLogListTest, widget_shows_new_rows_at_the_next_look_and_starts_over_after_a_batch) {
    struct Step {
        int logged;         // lines logged in this step
        int expectedShown;  // rows the widget shows after the next look
        int expectedFirst;  // the line the first row shows
    };
    // 2049 rows are held at most: the 2050th line sends them to the file.
    const Step steps[] = {{3, 3, 0}, {2000, 2003, 0}, {46, 2049, 0}, {1, 1, 2049}, {10, 11, 2049}};
    int next = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(next);
        OnLoggingThreads(1, [&](int) {
            for (int i = 0; i < step.logged; ++i) {
                LogMessage("line %d", next + i);
            }
        });
        next += step.logged;
        m_pList->Refresh();
        std::vector<std::string> shown = ShownRows();
        ASSERT_EQ(static_cast<int>(shown.size()), step.expectedShown);
        EXPECT_TRUE(IsLogLine(shown.front(), "line " + std::to_string(step.expectedFirst)))
            << shown.front();
        EXPECT_TRUE(IsLogLine(shown.back(), "line " + std::to_string(next - 1))) << shown.back();
        EXPECT_EQ(shown, ListRows());
    }
}

TEST_F(CLogListTest, rows_that_left_the_store_between_two_looks_read_as_empty_never_as_others) {
    // The widget looks only when told to here.
    m_pList->Detach();
    OnLoggingThreads(1, [](int) {
        for (int i = 0; i < 5; ++i) {
            LogMessage("old %d", i);
        }
    });
    m_pList->Refresh();
    ASSERT_EQ(ShownRows().size(), 5u);
    // Another thread clears and logs before the widget looks again: the rows
    // it shows now read as empty, not as the new lines under the same index.
    OnLoggingThreads(1, [&](int) {
        m_store.Clear();
        LogMessage("new 0");
        LogMessage("new 1");
    });
    QAbstractItemModel* model = LogListModel(*m_pList);
    ASSERT_EQ(model->rowCount(), 5);
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(model->index(row, 0).data().toString(), QString()) << row;
    }
    m_pList->Refresh();
    std::vector<std::string> shown = ShownRows();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(IsLogLine(shown[0], "new 0")) << shown[0];
}

TEST_F(CLogListTest, logging_never_waits_for_a_user_interface_thread_that_does_not_run) {
    // This thread runs no event loop while the lines are logged: a logging
    // thread that waited for it would never end.
    constexpr int kLines = 10000;
    std::atomic<bool> done{false};
    std::thread logger([&] {
        for (int i = 0; i < kLines; ++i) {
            LogMessage("thread 0 line %d", i);
        }
        done = true;
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!done) {
        ADD_FAILURE() << "a logging thread waits for the user-interface thread";
        std::_Exit(1);
    }
    logger.join();
    // Once it runs again, the screen catches up with a single look.
    ASSERT_TRUE(RunEventLoopUntil([&] { return ShownRows() == ListRows(); }));
    ExpectEveryNumberedLineOnce({{"file", FileRecords()}, {"held", ListRows()}}, 1, kLines);
}

TEST_F(CLogListTest,
       user_interface_thread_clears_and_closes_while_a_logging_thread_holds_the_lock) {
    OnLoggingThreads(1, [](int) {
        for (int i = 0; i < 3; ++i) {
            LogMessage("line %d", i);
        }
    });
    std::mutex mx;
    std::condition_variable cv;
    bool locked = false;
    bool release = false;
    std::thread holder([&] {
        std::lock_guard<std::mutex> logLock(g_csLog);
        std::unique_lock<std::mutex> lock(mx);
        locked = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(mx);
        cv.wait(lock, [&] { return locked; });
    }
    // Flush, clear, a look and the window's closing would hang here if they
    // took the lock.
    FlushLogView();
    m_pList->ClearRows();
    ASSERT_TRUE(AppendStoreRow(m_store, "row"));
    m_pList->Refresh();
    EXPECT_EQ(ShownRows(), std::vector<std::string>{"row"});
    CloseView();
    {
        std::lock_guard<std::mutex> lock(mx);
        release = true;
    }
    cv.notify_all();
    holder.join();
    std::vector<std::string> records = FileRecords();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_TRUE(IsLogLine(records[2], "line 2"));
    EXPECT_EQ(records[3], "row");
}

TEST_F(CLogListTest, every_line_once_in_order_while_the_view_refreshes_and_the_user_clears) {
    constexpr int kThreads = 8;
    constexpr int kLinesPerThread = 12500;  // 100,000 lines in all
    CLogRows cleared;
    int clears = 0;
    QTimer clearTimer;
    clearTimer.setInterval(5);
    QObject::connect(&clearTimer, &QTimer::timeout, [&] {
        // The rows the widget paints are read while the threads log.
        ShownRows();
        m_pList->ClearRows(&cleared);
        ++clears;
    });
    clearTimer.start();
    OnLoggingThreads(kThreads, [](int thread) {
        for (int i = 0; i < kLinesPerThread; ++i) {
            LogMessage("thread %d line %d", thread, i);
        }
    });
    clearTimer.stop();
    ASSERT_TRUE(RunEventLoopUntil([&] { return ShownRows() == ListRows(); }));
    std::vector<std::string> shown = ShownRows();
    std::vector<std::string> file = FileRecords();
    std::printf("%d clears: %zu lines in the file, %d cleared, %zu shown\n", clears, file.size(),
                cleared.Count(), shown.size());
    EXPECT_GT(clears, 0);
    EXPECT_EQ(file.size() % 2049, 0u) << "a batch was cut short";
    ExpectEveryNumberedLineOnce({{"file", file}, {"cleared", ToStrings(cleared)}, {"shown", shown}},
                                kThreads, kLinesPerThread);
}

TEST_F(CLogListTest, screen_follows_the_newest_row_unless_told_not_to) {
    struct Case {
        bool follow;
        bool atBottom;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.follow ? "following" : "not following");
        m_pList->ClearRows();
        m_pList->SetFollowNewest(c.follow);
        m_pView->scrollToTop();
        OnLoggingThreads(1, [](int) {
            for (int i = 0; i < 500; ++i) {
                LogMessage("line %d", i);
            }
        });
        QAbstractItemModel* model = LogListModel(*m_pList);
        ASSERT_TRUE(RunEventLoopUntil([&] { return model->rowCount() == 500; }));
        QScrollBar* bar = m_pView->verticalScrollBar();
        if (c.atBottom) {
            EXPECT_TRUE(RunEventLoopUntil(
                [&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }));
        } else {
            // The rows are on the screen (the refresh that publishes them is
            // the one that would scroll), so the bar must be there to look at.
            ASSERT_TRUE(RunEventLoopUntil([&] { return bar->maximum() > 0; }))
                << "the list never grew a scroll bar";
            EXPECT_EQ(bar->value(), 0);
        }
        EXPECT_EQ(model->index(499, 0).data().toString().toStdString().substr(22), "line 499");
    }
}
