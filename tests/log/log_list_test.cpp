// The list operations of the log view's rows, asked from a logging thread and
// carried out by the user-interface thread (the test's own thread).
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QScrollBar>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/log_list.h"
#include "log/activity_log.h"
#include "tests/log/log_test_support.h"
#include "tests/log/log_test_view.h"

namespace {

// Collects the rows that the list hands out.
class CRowCollector : public ILogRowSink {
  public:
    void OnRow(const char* text, int length) override {
        rows.emplace_back(text, static_cast<size_t>(length));
    }
    std::vector<std::string> rows;
};

}  // namespace

using CLogListTest = CActivityLogTest;

TEST_F(CLogListTest, operations_from_another_thread_follow_the_list_rules) {
    struct Result {
        int firstInsert, frontInsert, pastEnd, negative, count;
        int cutLength;
        std::string cut;
        int missingLength;
        std::string missing;
        std::vector<std::string> rows;
        int handedOut;
        int afterDelete;
    } r{};
    OnLoggingThreads(1, [&](int) {
        r.firstInsert = m_pList->InsertRow(0, "b");
        r.frontInsert = m_pList->InsertRow(0, "a");
        r.pastEnd = m_pList->InsertRow(99, "c");
        r.negative = m_pList->InsertRow(-1, "dddd");
        r.count = m_pList->CountRows();
        char buf[4];
        r.cutLength = m_pList->ReadRow(3, buf, sizeof buf);
        r.cut = buf;
        char missing[8] = "garbage";
        r.missingLength = m_pList->ReadRow(4, missing, sizeof missing);
        r.missing = missing;
        CRowCollector collector;
        r.handedOut = m_pList->HandOutRows(&collector);
        r.rows = collector.rows;
        m_pList->ScrollToEnd();
        m_pList->Repaint();
        m_pList->DeleteAllRows();
        r.afterDelete = m_pList->CountRows();
    });
    EXPECT_EQ(r.firstInsert, 0);
    EXPECT_EQ(r.frontInsert, 0);
    EXPECT_EQ(r.pastEnd, 2);
    EXPECT_EQ(r.negative, 3);
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(r.cutLength, 3);
    EXPECT_EQ(r.cut, "ddd");
    EXPECT_EQ(r.missingLength, 0);
    EXPECT_EQ(r.missing, "");
    EXPECT_EQ(r.handedOut, 4);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"a", "b", "c", "dddd"}));
    EXPECT_EQ(r.afterDelete, 0);
    QAbstractItemModel* model = m_pList->Model();
    EXPECT_TRUE(RunEventLoopUntil([&] { return model->rowCount() == 0; }));
}

TEST_F(CLogListTest, append_hands_out_and_deletes_only_above_the_threshold) {
    struct Step {
        const char* text;
        int expectedIndex;
        size_t expectedSpilled;
    };
    const Step steps[] = {{"1", 0, 0}, {"2", 1, 0}, {"3", 2, 0}, {"4", 0, 3}, {"5", 1, 3}};
    CRowCollector spilled;
    std::vector<int> indexes;
    std::vector<size_t> spilledAfter;
    OnLoggingThreads(1, [&](int) {
        for (const Step& step : steps) {
            indexes.push_back(m_pList->AppendRow(step.text, 2, &spilled));
            spilledAfter.push_back(spilled.rows.size());
        }
    });
    for (size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(indexes[i], steps[i].expectedIndex) << steps[i].text;
        EXPECT_EQ(spilledAfter[i], steps[i].expectedSpilled) << steps[i].text;
    }
    EXPECT_EQ(spilled.rows, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(ListRows(), (std::vector<std::string>{"4", "5"}));
}

TEST_F(CLogListTest, detached_list_refuses_everything_without_waiting) {
    OnLoggingThreads(1, [](int) { LogMessage("held"); });
    m_pList->Detach();
    // This thread runs no event loop now: every answer must come at once.
    struct Result {
        int count = -2, insert = -2, append = -2, read = -2, handedOut = -2;
        std::string text = "x";
    } r;
    std::thread caller([&] {
        r.count = m_pList->CountRows();
        r.insert = m_pList->InsertRow(0, "late");
        CRowCollector collector;
        r.append = m_pList->AppendRow("late", 0, &collector);
        char buf[16] = "x";
        r.read = m_pList->ReadRow(0, buf, sizeof buf);
        r.text = buf;
        r.handedOut = m_pList->HandOutRows(&collector);
        m_pList->DeleteAllRows();
        m_pList->ScrollToEnd();
        m_pList->Repaint();
    });
    caller.join();
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.insert, -1);
    EXPECT_EQ(r.append, -1);
    EXPECT_EQ(r.read, 0);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.handedOut, 0);
}

TEST_F(CLogListTest, user_interface_thread_works_while_a_logging_thread_holds_the_lock) {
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
    // Clear, flush and the window's closing would hang here if they took the
    // lock.
    FlushLogView();
    m_pList->DeleteAllRows();
    OnLoggingThreads(1, [&](int) { m_pList->InsertRow(0, "row"); });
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

TEST_F(CLogListTest, screen_follows_the_newest_row_unless_told_not_to) {
    struct Case {
        bool follow;
        bool atBottom;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.follow ? "following" : "not following");
        m_pList->DeleteAllRows();
        m_pList->SetFollowNewest(c.follow);
        m_pView->scrollToTop();
        OnLoggingThreads(1, [](int) {
            for (int i = 0; i < 500; ++i) {
                LogMessage("line %d", i);
            }
        });
        QAbstractItemModel* model = m_pList->Model();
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
