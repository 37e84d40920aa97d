// What the framework's documents, frames, dialogs and boxes ask of the
// application object. CWinApp provides it; keeping it this small lets those
// pieces sit below the application instead of calling back up into it.
#pragma once

#include <string>

#include "app/framework/afx.h"

class CFrameWnd;
class CRecentFileList;

class CAppContext {
  public:
    // The newest context made is the one AfxGetAppContext returns.
    CAppContext();
    virtual ~CAppContext();

    CAppContext(const CAppContext&) = delete;
    CAppContext& operator=(const CAppContext&) = delete;

    // Commands that no view, document or frame took; true when handled.
    virtual bool OnCommand(UINT nID) = 0;
    // `path`: bytes in the system's narrow encoding (UTF-8 on Linux).
    virtual void AddToRecentFileList(const std::string& path) = 0;
    // The main window, or null while there is none.
    virtual WindowHandle GetMainWindowHandle() const = 0;

    CFrameWnd* m_pMainWnd = nullptr;
    int m_nCmdShow = kShowNormal;
    std::string m_strAppName;  // the program's file name without extension
    CRecentFileList* m_pRecentFileList = nullptr;
};

// The application object, or null before it is made and after it is gone.
CAppContext* AfxGetAppContext();
