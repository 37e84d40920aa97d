// The application object of the shell framework: InitInstance, the event
// loop, ExitInstance.
#pragma once

using BOOL = int;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

class CFrameWnd;

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();

    // Runs the whole program: framework initialisation, InitInstance, the event
    // loop, ExitInstance. Returns the process's exit code.
    int Run(int argc, char** argv);

    virtual BOOL InitInstance() = 0;
    virtual int ExitInstance();

    // Routes a command of the application; true when handled.
    virtual bool OnCommand(unsigned id);

    CFrameWnd* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();
