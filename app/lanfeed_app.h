// The application object: start-up, the two service threads, shutdown.
#pragma once

#include <atomic>

#include "app/framework/win_app.h"
#include "platform/res_library.h"
#include "platform/thread_handle.h"

class ILogView;

// The language library; set once by start-up, whether it loaded or not, and
// read only by shutdown.
extern HRESMODULE g_hResDll;

class CLanfeedApp : public CWinApp {
  public:
    CLanfeedApp();

    // User-interface thread only.
    BOOL InitInstance() override;
    // User-interface thread only.
    int ExitInstance() override;

    // The log view of the main window (its active view), for the activity log;
    // null when there is no main window. Called once, by the TFTP listener
    // thread, after start-up has built the window.
    ILogView* GetLogView();

    CThreadHandle* m_hTftpThread = nullptr;
    CThreadHandle* m_hNotifyThread = nullptr;
    // 0 while the services shall run, 1 once shutdown has begun. Written by the
    // user-interface thread, read by the listeners.
    std::atomic<int> m_bStop{0};

    // User-interface thread only.
    bool OnCommand(UINT nID) override;

  private:
    void OnAppAbout();
};

// The one application object.
extern CLanfeedApp theApp;
