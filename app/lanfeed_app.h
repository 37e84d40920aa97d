// The application object: start-up, the two service threads, shutdown.
#pragma once

#include "app/framework/win_app.h"
#include "platform/res_library.h"
#include "platform/service_app.h"
#include "platform/thread_handle.h"

class CLogStore;

// The language library; set once by start-up, whether it loaded or not, and
// read only by shutdown.
extern HRESMODULE g_hResDll;

class CLanfeedApp : public CWinApp, public CServiceApp {
  public:
    CLanfeedApp();

    // User-interface thread only.
    BOOL InitInstance() override;
    // User-interface thread only.
    int ExitInstance() override;

    // The log view of the main window (its active view), for the activity log;
    // null when there is no main window. Called once, by the TFTP listener
    // thread, after start-up has built the window.
    CLogStore* GetLogStore() override;

    // Shows the "msg" box on the user-interface thread while the calling
    // listener waits; once it is dismissed, writes the log view's lines to the
    // log file and ends the process at once with status 0. ExitInstance does
    // not run, and no destructor runs under the threads still going. Does not
    // return. Any thread.
    void OnServicePortUnavailable(const char* szMessage) override;

    CThreadHandle* m_hTftpThread = nullptr;
    CThreadHandle* m_hNotifyThread = nullptr;
    bool m_bSocketLayer = false;  // started by InitInstance, to be released

    // User-interface thread only.
    bool OnCommand(UINT nID) override;

  private:
    void OnAppAbout();
    // The end of a run whose service could not open its port.
    // User-interface thread only.
    [[noreturn]] void EndAfterServiceFailure();
};

// The one application object.
extern CLanfeedApp theApp;
