#include "app/lanfeed_app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "app/about_dlg.h"
#include "app/framework/doc_template.h"
#include "app/framework/frame_wnd.h"
#include "app/framework/message_box.h"
#include "app/framework/message_loop.h"
#include "app/framework/resources.h"
#include "app/lanfeed_doc.h"
#include "app/lanfeed_view.h"
#include "app/main_frame.h"
#include "lang/resource_ids.h"
#include "log/activity_log.h"
#include "notify/notify_listener.h"
#include "platform/ini_reader.h"
#include "platform/instance_lock.h"
#include "platform/program_path.h"
#include "platform/socket_layer.h"
#include "platform/thread_check.h"
#include "tftp/serve_folder_setting.h"
#include "tftp/tftp_listener.h"
#include "tftp/tftp_switches.h"

CLanfeedApp theApp;

HRESMODULE g_hResDll = nullptr;

namespace {

// Copies `text` after the `length` characters already in buf (capacity
// kMaxPath). Returns false when it does not fit whole; buf then holds as much
// as fits.
bool AppendPath(char* buf, std::size_t* length, const char* text) {
    std::size_t extra = std::strlen(text);
    std::size_t room = kMaxPath - 1 - *length;
    std::size_t copied = extra < room ? extra : room;
    std::memcpy(buf + *length, text, copied);
    *length += copied;
    buf[*length] = '\0';
    return copied == extra;
}

// Where start-up finds its files, all in the program's directory. A path
// that does not fit its kMaxPath bytes holds as much as fits, for the
// message, and leaves the library unloaded.
struct CStartFiles {
    char m_szDir[kMaxPath] = "";  // ends in its separator
    char m_szIniPath[kMaxPath] = "";
    char m_szLibName[kMaxPath] = "vizize_ze.dll";  // lanfeed.ini may name another
    char m_szLibPath[kMaxPath] = "";
    bool m_bFits = true;
};

// m_szDir, then `szName`, into `szPath`.
void JoinToDir(CStartFiles* files, char (&szPath)[kMaxPath], const char* szName) {
    std::size_t length = 0;
    AppendPath(szPath, &length, files->m_szDir);
    files->m_bFits = AppendPath(szPath, &length, szName) && files->m_bFits;
}

// The program's directory, and "lanfeed.ini" in it.
void LocateIniFile(CStartFiles* files) {
    char szLongPath[4096] = "";
    std::size_t dirLength = GetProgramDir(files->m_szDir, sizeof files->m_szDir);
    files->m_bFits = dirLength > 0;
    if (!files->m_bFits && GetProgramPath(szLongPath, sizeof szLongPath) > 0) {
        // The directory alone is too long: show as much of it as fits.
        for (std::size_t i = std::strlen(szLongPath); i > 0; --i) {
            if (IsPathSeparator(szLongPath[i - 1])) {
                szLongPath[i] = '\0';
                break;
            }
        }
        dirLength = 0;
        AppendPath(files->m_szDir, &dirLength, szLongPath);
    }
    JoinToDir(files, files->m_szIniPath, "lanfeed.ini");
}

// What start-up takes from lanfeed.ini: the library's name, the switches and
// the serve folder. Nothing when a path did not fit.
void ReadStartSettings(CStartFiles* files) {
    if (!files->m_bFits) {
        return;
    }
    ReadIniString("lang", "rc", "vizize_ze.dll", files->m_szLibName, sizeof files->m_szLibName,
                  files->m_szIniPath);
    ReadTftpSwitches(files->m_szIniPath);
    ReadServeFolderSetting(files->m_szIniPath);
}

// The language library, by the name lanfeed.ini gave; null when it cannot be
// loaded.
HRESMODULE LoadLanguageLibrary(CStartFiles* files) {
    JoinToDir(files, files->m_szLibPath, files->m_szLibName);
    return files->m_bFits ? LoadResLibrary(files->m_szLibPath) : nullptr;
}

// The one message of the program's own: without the library there are no
// texts.
void ShowLibraryMissing(const char* szLibPath) {
    char szMessage[kMaxPath + 32];
    std::snprintf(szMessage, sizeof szMessage, "can't load %s", szLibPath);
    AfxMessageBox(szMessage);
}

// The main window on screen, with its title, and the transfers pane shown
// or hidden.
void ShowMainWindow(CFrameWnd* wnd, bool bTransfersPane) {
    if (auto* frame = dynamic_cast<CMainFrame*>(wnd)) {
        frame->ShowTransfersPane(bTransfersPane);
    }
    wnd->ShowWindow(kShow);
    wnd->UpdateWindow();
    wnd->SetCaption("Veltrona TFTP Server");
}

int TftpThreadEntry(void* app) {
    return TftpListenThread(static_cast<CLanfeedApp*>(app));
}
int NotifyThreadEntry(void* app) {
    return NotifyListenThread(static_cast<CLanfeedApp*>(app));
}

}  // namespace

CLanfeedApp::CLanfeedApp() = default;

BOOL CLanfeedApp::InitInstance() {
    AssertUiThread();
    // lanfeed.ini in the program's directory, read before anything else.
    CStartFiles files;
    LocateIniFile(&files);
    ReadStartSettings(&files);

    // The language library, next to it.
    g_hResDll = LoadLanguageLibrary(&files);
    if (!g_hResDll) {
        ShowLibraryMissing(files.m_szLibPath);
        return FALSE;
    }

    // Every resource comes from the library from here on.
    AfxSetResourceHandle(g_hResDll);

    // One copy per machine.
    if (!TryTakeInstanceLock("lanfeeder")) {
        AfxMessageBox(IDS_ALREADY_RUNNING);
        return FALSE;
    }

    // Dialog machinery: nothing to prepare; the calls keep the order.
    AfxEnableControlContainer();
    Enable3dControlsStatic();

    // The recent-file list of 4.
    LoadStdProfileSettings(4);

    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, &NewDocument<CLanfeedDoc>,
                                          &NewFrame<CMainFrame>, &NewView<CLanfeedView>));

    // The command line decides whether a document and the main window are
    // made; without a main window there is nothing to run.
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    if (!ProcessShellCommand(cmdInfo)) {
        return FALSE;
    }
    if (!m_pMainWnd) {
        return FALSE;
    }

    // On screen, the transfers pane as the user left it: hidden unless the
    // profile says 1.
    ShowMainWindow(m_pMainWnd,
                   ReadProfileInt(kTransfersProfileSection, kTransfersProfileKey, 0) == 1);

    // The socket layer (Winsock 2.2 on Windows). Its result is only kept for
    // the release: should it be unusable, the listeners cannot open their
    // ports and say so.
    m_bSocketLayer = StartSocketLayer();

    // The services start last: the TFTP listener takes the log view from the
    // main window, which exists by now.
    m_bStop = 0;
    m_hTftpThread = StartThread(TftpThreadEntry, this);
    m_hNotifyThread = StartThread(NotifyThreadEntry, this);

    return TRUE;
}

int CLanfeedApp::ExitInstance() {
    AssertUiThread();
    // The listeners see the flag within one poll; each gets at most 10 s.
    m_bStop = 1;
    WaitForThread(m_hTftpThread, 10000);
    WaitForThread(m_hNotifyThread, 10000);

    // A layer that was never started is not released.
    if (m_bSocketLayer) {
        StopSocketLayer();
        m_bSocketLayer = false;
    }

    // The string table was copied at load, so threads that still log keep
    // valid texts.
    AfxSetResourceHandle(nullptr);
    FreeResLibrary(g_hResDll);
    g_hResDll = nullptr;

    // The base writes the recent-file list back.
    return CWinApp::ExitInstance();
}

CLogStore* CLanfeedApp::GetLogStore() {
    CFrameWnd* frame = m_pMainWnd;
    auto* view = frame ? dynamic_cast<CLanfeedView*>(frame->GetActiveView()) : nullptr;
    return view ? view->GetLogStore() : nullptr;
}

void CLanfeedApp::OnServicePortUnavailable(const char* szMessage) {
    std::string text = szMessage ? szMessage : "";
    AfxCallOnUiThread([this, text] {
        // The plain box of a service. The rest of the program (the window,
        // the other service) keeps running while it is up.
        AfxPlainMessageBox(text, "msg");
        EndAfterServiceFailure();
    });
    // The user-interface thread ends the process before this thread is let go.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}

void CLanfeedApp::EndAfterServiceFailure() {
    AssertUiThread();
    // The lines held by the store go to the file, as when the window closes;
    // then the file is sealed, so that no record is cut in half by the end.
    CFrameWnd* frame = m_pMainWnd;
    auto* view = frame ? dynamic_cast<CLanfeedView*>(frame->GetActiveView()) : nullptr;
    if (view) {
        DetachLogStore(view->GetLogStore());
    }
    SealActivityLog();
    std::fflush(nullptr);
    // Ends here, on purpose without exit(): static destructors and the
    // window system's teardown would run under the service and transfer
    // threads that are still going. The lock and every descriptor go with the
    // process.
    std::_Exit(0);
}

bool CLanfeedApp::OnCommand(UINT nID) {
    switch (nID) {
        case ID_APP_ABOUT:
            OnAppAbout();
            return true;
        case ID_FILE_NEW:
            OnFileNew();
            return true;
        case ID_FILE_OPEN:
            OnFileOpen();
            return true;
        default:
            return CWinApp::OnCommand(nID);
    }
}

void CLanfeedApp::OnAppAbout() {
    CAboutDlg aboutDlg;
    aboutDlg.DoModal();
}
