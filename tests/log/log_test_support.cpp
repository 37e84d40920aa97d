/*
 * Test helpers run Qt on the offscreen platform, pump an event loop until a condition holds, and
 * match stamped log lines. CActivityLogTest::SetUp builds a shown view on the fixture's store,
 * opens lanfeed.log in the temporary directory, then points g_pLogFile and g_pLogStore at them;
 * TearDown closes the view before clearing the store pointer and closing the log. OnLoggingThreads
 * keeps this thread's event loop running while other threads log, so the widget refreshes
 * meanwhile, and FileRecords, ListRows and ShownRows compare file, store and widget.
 */
#include "tests/log/log_test_support.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <regex>

void EnsureApplication() {
    if (QCoreApplication::instance()) {
        return;
    }
    // Overwrite 0 keeps a platform already set in the environment. The argc and argv are static
    // because QApplication keeps references to them, and the application itself is never deleted.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "log_test";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// done is checked first so no loop runs when it already holds, then polled every 1 ms; after a
// timeout it is checked once more, so a condition met at the last moment still counts.
bool RunEventLoopUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    bool timedOut = false;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(timeoutMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    poll.start();
    loop.exec();
    return !timedOut || done();
}

bool IsLogLine(const std::string& line, const std::string& message) {
    // The stamp is 22 characters: 21 for the bracketed date and time plus a space, so the line's
    // length must be exactly 22 plus the message's.
    static const std::regex stamp(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\] )");
    return line.size() == 22 + message.size() && std::regex_match(line.substr(0, 22), stamp) &&
           line.compare(22, std::string::npos, message) == 0;
}

// ---------------------------------------------------------------------------

#include <atomic>
#include <mutex>
#include <thread>

#include "app/qt/log_list.h"
#include "log/activity_log.h"
#include "tests/log/log_test_view.h"
#include "tests/support/store_rows.h"

void CActivityLogTest::SetUp() {
    EnsureApplication();
    m_pView = new CTestLogView(&m_store);
    m_pView->resize(600, 400);
    m_pView->show();
    m_pList = m_pView->List();
    m_logPath = m_dir.Path() + "lanfeed.log";
    g_pLogFile = std::fopen(m_logPath.c_str(), "a");
    ASSERT_NE(g_pLogFile, nullptr);
    g_pLogStore = &m_store;
}

void CActivityLogTest::TearDown() {
    // The view is closed while the store and log file are still set, so its closing can hand the
    // held rows to the file before the log is closed.
    CloseView();
    g_pLogStore = nullptr;
    CloseActivityLog();
}

void CActivityLogTest::OnLoggingThreads(int count, const std::function<void(int)>& work) {
    std::atomic<int> ended{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&, i] {
            work(i);
            ++ended;
        });
    }
    // The threads are joined even after a timeout, so none outlives the lambdas' captured locals.
    if (!RunEventLoopUntil([&] { return ended == count; }, 120000)) {
        ADD_FAILURE() << "logging threads still running after 120 s";
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void CActivityLogTest::CloseView() {
    // m_pView is set to null, so a CloseView in a test followed by the one in TearDown deletes
    // nothing twice.
    delete m_pView;
    m_pView = nullptr;
    m_pList = nullptr;
}

std::vector<std::string> CActivityLogTest::FileRecords() {
    {
        std::lock_guard<std::mutex> lock(g_csLogFile);
        // g_pLogFile is checked for null before flushing.
        if (g_pLogFile) {
            std::fflush(g_pLogFile);
        }
    }
    bool wellFormed = false;
    std::vector<std::string> records = SplitRecords(ReadWholeFile(m_logPath), &wellFormed);
    EXPECT_TRUE(wellFormed);
    return records;
}

std::vector<std::string> CActivityLogTest::ListRows() {
    return StoreRows(m_store);
}

std::vector<std::string> CActivityLogTest::ShownRows() {
    std::vector<std::string> rows;
    QAbstractItemModel* model = LogListModel(*m_pList);
    for (int row = 0; row < model->rowCount(); ++row) {
        rows.push_back(model->index(row, 0).data().toString().toStdString());
    }
    return rows;
}
