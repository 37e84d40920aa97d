// The main window as start-up builds it, with real widgets on the offscreen
// platform, and the means to keep its events going while a test waits.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "app/framework/afx.h"
#include "platform/res_library.h"

class QApplication;
class QMainWindow;
class QTreeView;
class QWidget;
class CFrameWnd;
class CLanfeedView;
class CLogStore;

// A fixture whose test thread is the user-interface thread. Each test runs in
// a process of its own, so each makes the one QApplication of its process.
class CMainWindowFixture : public testing::Test {
  protected:
    // Makes the QApplication, loads the language library `library` beside the
    // program and opens the main window with its view and list. `nRecentFiles`
    // above 0 first reads a recent-file list of that size from the profile.
    void OpenMainWindow(UINT nRecentFiles = 0, const char* library = "vizize_ze.dll");

    // Runs `action` on this thread once a modal window for which `match` is
    // true is active (looked for every 10 ms). The action may click buttons
    // that open further modal windows.
    void WhenModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> action);

    // Keeps this thread's events going until `condition` holds; false after
    // `timeoutMs` without it.
    static bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);
    // Runs `work` on another thread while this thread keeps its events going,
    // as the user-interface thread does for the service threads.
    static void OnOtherThread(const std::function<void()>& work);

    QApplication* m_application = nullptr;
    HRESMODULE m_module = nullptr;
    CFrameWnd* m_frame = nullptr;
    CLanfeedView* m_view = nullptr;
    // The frame's and the view's windows.
    QMainWindow* m_window = nullptr;
    QTreeView* m_list = nullptr;
    // The log store the window shows.
    CLogStore* m_rows = nullptr;
};
