// What the services need of the application that runs them: the stop flag,
// the log's store, and what to do when a listener cannot open its port. The
// shell's application object derives from it; the services know nothing else
// of the shell.
#pragma once

#include <atomic>

class CLogStore;

class CServiceApp {
  public:
    CServiceApp() = default;
    CServiceApp(const CServiceApp&) = delete;
    CServiceApp& operator=(const CServiceApp&) = delete;

    // The store that keeps the activity log's rows (the one the main window
    // shows); null when there is none. Called once, by the TFTP listener
    // thread, after start-up has built the window. The store outlives every
    // thread that may log.
    virtual CLogStore* GetLogStore() = 0;

    // A listener could not open its UDP port. Shows `szMessage` to the user
    // (caption "msg", an OK button) and, once it is dismissed, ends the whole
    // process with status 0 without the orderly shutdown; the lines logged so
    // far reach the log file first. The program's implementation does not
    // return; if one does, the listener ends its thread. Called by a listener
    // thread.
    virtual void OnServicePortUnavailable(const char* szMessage) = 0;

    // 0 while the services shall run, 1 once shutdown has begun. Written by
    // the user-interface thread, read by the listeners once per pass.
    std::atomic<int> m_bStop{0};

  protected:
    ~CServiceApp() = default;
};
