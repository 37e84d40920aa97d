// Helpers of the activity log's tests: the application on the offscreen
// platform, an event loop run until a condition holds, log file records.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/log_messages.h"
#include "tests/support/temp_dir.h"

// Creates the one QApplication of the test process (offscreen) if needed.
void EnsureApplication();

// Runs the event loop of the calling (user-interface) thread until `done`
// returns true; false when timeoutMs passes first.
bool RunEventLoopUntil(const std::function<bool()>& done, int timeoutMs = 30000);

// True when `line` is "[YYYY-MM-DD hh:mm:ss] " followed by `message`.
bool IsLogLine(const std::string& line, const std::string& message);

// ---------------------------------------------------------------------------
// A fixture with the log brought up for a store shown by a real list widget
// on the offscreen platform, and a log file in a directory of its own. The
// test's thread is the user-interface thread; logging runs on threads started
// by OnLoggingThreads.

#include <gtest/gtest.h>

#include "log/log_store.h"

class CTestLogView;
class CLogList;

class CActivityLogTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs work(i) on `count` threads of their own while this thread runs the
    // event loop; returns once all have ended.
    void OnLoggingThreads(int count, const std::function<void(int)>& work);
    // Logs nothing and waits for nothing: destroys the widget as the main
    // window's closing does (store detached, its rows to the file).
    void CloseView();
    // The records in the log file so far (the stream is flushed first).
    std::vector<std::string> FileRecords();
    // The rows held by the store.
    std::vector<std::string> ListRows();
    // The rows the widget shows now, as its model gives them.
    std::vector<std::string> ShownRows();

    CTempDir m_dir;
    std::string m_logPath;
    CLogStore m_store;
    CTestLogView* m_pView = nullptr;
    CLogList* m_pList = nullptr;
};
