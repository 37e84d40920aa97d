// The application object of the shell framework: framework initialisation,
// InitInstance, the event loop, ExitInstance; the standard document commands,
// the recent-file list and the framework's profile.
#pragma once

#include <string>

#include "app/framework/afx.h"
#include "app/framework/app_context.h"
#include "app/framework/command_line_info.h"

class CDocument;
class CFrameWnd;
class CRecentFileList;
class CSingleDocTemplate;

class CWinApp : public CAppContext {
  public:
    CWinApp();
    virtual ~CWinApp();

    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Each of these runs on the user-interface thread only.

    // Runs the whole program: derives the application name and the profile
    // from the program's file name, starts the window system, InitInstance,
    // the message loop, ExitInstance. Returns ExitInstance's result.
    int Run(int argc, char** argv);

    // Returns FALSE to give up the start (ExitInstance still runs).
    virtual BOOL InitInstance() { return TRUE; }
    // Writes the recent-file list to the profile (unless the run unregistered)
    // and returns the exit code carried by the end of the event loop (0 when
    // the loop never ran).
    virtual int ExitInstance();

    // Commands of the application: Exit and the recent files. True when
    // handled.
    bool OnCommand(UINT nID) override;

    // Creates the recent-file list of `nMaxMRU` entries and reads it from the
    // profile, section "Recent File List", keys "File1"...
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    // A number of the profile: key `key` of section `section`, `nDefault`
    // when it is missing or not a number.
    UINT ReadProfileInt(const char* section, const char* key, int nDefault) const;
    // Writes it at once (a crash keeps it); FALSE when it cannot be written.
    BOOL WriteProfileInt(const char* section, const char* key, int nValue) const;

    // The framework takes ownership.
    void AddDocTemplate(CSingleDocTemplate* pTemplate);
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // Carries out the parsed command; FALSE when the start shall be given up.
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);
    // Nothing is registered with the system on this platform; reports success.
    virtual BOOL Unregister() { return TRUE; }

    // Embedded controls and the three-dimensional look need no preparation
    // here; both are kept so that start-up reads as it always has.
    void AfxEnableControlContainer() {}
    BOOL Enable3dControlsStatic() { return TRUE; }

    virtual CDocument* OpenDocumentFile(const char* pszFileName);
    void AddToRecentFileList(const std::string& path) override;
    WindowHandle GetMainWindowHandle() const override;

    // The standard handlers.
    void OnFileNew();
    void OnFileOpen();
    void OnAppExit();

    // The user's session ends (Windows' WM_ENDSESSION) and the process may be
    // ended as soon as this returns: closes what the close box would close
    // and runs ExitInstance here, so that the log file is whole. Should the
    // process go on, the message loop ends without running ExitInstance
    // again.
    void EndSession();

    std::string m_strProfilePath;  // full path of the framework's INI profile

  protected:
    bool OnOpenRecentFile(UINT nID);
    // What SIGTERM and SIGINT do: close what the close box would close.
    virtual void OnCloseSignal();
    // Takes the application's name and the profile's path from the program's
    // file name (`argv0` when the system cannot tell it).
    void NameApplication(const char* argv0);

    int m_argc = 0;
    char** m_argv = nullptr;
    int m_nExitCode = 0;
    bool m_bExitInstanceDone = false;  // EndSession ran it
    CSingleDocTemplate* m_pDocTemplate = nullptr;
};

// The application object; the one CAppContext of a run is a CWinApp.
CWinApp* AfxGetApp();
CFrameWnd* AfxGetMainWnd();
