// The application object's part that Win32 runs: the common controls, the
// message loop with the frame's accelerators, and the end of the session.
#include "app/framework/win_app.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <commctrl.h>

#include "app/framework/frame_wnd.h"
#include "app/framework/win32/frame_window.h"
#include "app/framework/win32/ui_thread_window.h"
#include "platform/thread_check.h"

int CWinApp::Run(int argc, char** argv) {
    // Functions for the user-interface thread check their caller against
    // this one in debug builds.
    MarkUiThread();
    m_argc = argc;
    m_argv = argv;
    NameApplication(argc > 0 ? argv[0] : nullptr);

    // The list views and the header controls of the common controls (version
    // 6 through the program's manifest).
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES;
    InitCommonControlsEx(&controls);
    CreateUiThreadWindow();

    m_nExitCode = 0;
    if (InitInstance()) {
        MSG message;
        BOOL got;
        while ((got = GetMessageA(&message, nullptr, 0, 0)) != 0 && got != -1) {
            if (TranslateFrameAccelerator(&message)) {
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        m_nExitCode = got == 0 ? static_cast<int>(message.wParam) : 0;
    } else if (m_pMainWnd) {
        m_pMainWnd->DestroyWindow();
        m_pMainWnd = nullptr;
    }
    // The session's end may have run ExitInstance already.
    if (m_bExitInstanceDone) {
        return m_nExitCode;
    }
    return ExitInstance();
}

void CWinApp::OnCloseSignal() {
    // A modal dialog or message box first, as the user would have to, then the
    // main window exactly as its close box does.
    EndThreadDialogs(IDCANCEL);
    if (m_pMainWnd) {
        m_pMainWnd->CloseFrame();
    }
}
