#include "app/framework/qt/win_app.h"

#include <unistd.h>

#include <QApplication>
#include <QThreadPool>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/framework/qt/display_check.h"
#include "app/framework/doc_template.h"
#include "app/framework/document.h"
#include "app/framework/file_dialog.h"
#include "app/framework/message_box.h"
#include "app/framework/qt/close_signals.h"
#include "app/framework/qt/frame_wnd.h"
#include "app/framework/qt/qt_resources.h"
#include "app/framework/qt/window_handle.h"
#include "app/framework/recent_file_list.h"
#include "lang/resource_ids.h"
#include "platform/ini_reader.h"
#include "platform/profile_writer.h"
#include "platform/program_path.h"
#include "platform/thread_check.h"

namespace {

constexpr int kRecentDisplayLength = 30;

// The program's file name without its extension.
std::string ProgramBaseName(const char* argv0) {
    char path[4096];
    std::string name = GetProgramPath(path, sizeof path) ? path : (argv0 ? argv0 : "");
    auto lastSeparator = std::find_if(name.rbegin(), name.rend(), IsPathSeparator);
    name.erase(name.begin(), lastSeparator.base());
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
}

// ${XDG_CONFIG_HOME:-~/.config}/<name>.ini
std::string ProfilePath(const std::string& appName) {
    std::string directory;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config) {
        directory = config;
    } else {
        const char* home = std::getenv("HOME");
        directory = std::string(home && *home ? home : ".") + "/.config";
    }
    if (directory.back() != '/') {
        directory += '/';
    }
    return directory + appName + ".ini";
}

// While the QApplication is made: a platform that still cannot be opened
// (a plugin that is not installed, a display that went away since the check)
// ends the start with the same line and code as a missing display, instead of
// Qt's abort and core dump.
QtMessageHandler g_previousHandler = nullptr;
std::string g_startingProgramName;

void StartingMessageHandler(QtMsgType type, const QMessageLogContext& context,
                            const QString& message) {
    if (type != QtFatalMsg) {
        if (g_previousHandler) {
            g_previousHandler(type, context, message);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        }
        return;
    }
    std::string line =
        NoDisplayMessage(g_startingProgramName, "the window system did not start (" +
                                                    message.simplified().toStdString() + ")");
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    _exit(kNoDisplayExitCode);
}

}  // namespace

CWinApp::CWinApp() = default;
CWinApp::~CWinApp() = default;

CWinApp* AfxGetApp() {
    return static_cast<CWinApp*>(AfxGetAppContext());
}

CFrameWnd* AfxGetMainWnd() {
    CAppContext* app = AfxGetAppContext();
    return app ? app->m_pMainWnd : nullptr;
}

WindowHandle CWinApp::GetMainWindowHandle() const {
    return HandleOf(m_pMainWnd);
}

int CWinApp::Run(int argc, char** argv) {
    // Functions for the user-interface thread check their caller against
    // this one in debug builds.
    MarkUiThread();
    m_argc = argc;
    m_argv = argv;
    m_strAppName = ProgramBaseName(argc > 0 ? argv[0] : nullptr);
    m_strProfilePath = ProfilePath(m_strAppName);

    // No display: one line that says so and how to run without one, before
    // Qt would abort.
    std::string missingDisplay = FindMissingDisplay(m_argc, m_argv);
    if (!missingDisplay.empty()) {
        std::fprintf(stderr, "%s\n", NoDisplayMessage(m_strAppName, missingDisplay).c_str());
        return kNoDisplayExitCode;
    }
    g_startingProgramName = m_strAppName;
    g_previousHandler = qInstallMessageHandler(StartingMessageHandler);
    QApplication application(m_argc, m_argv);
    qInstallMessageHandler(g_previousHandler);
    QApplication::setApplicationName(QString::fromLocal8Bit(m_strAppName.c_str()));
    // The main window's destruction ends the loop, not the last window closed
    // (a message box before the main window exists is a window too).
    QApplication::setQuitOnLastWindowClosed(false);
    AfxInstallCloseSignals([this] { OnCloseSignal(); });
    // Qt's raster painting splits large fills across its global pool and waits
    // for the pieces. A pool thread that cannot be started later (a process
    // limit reached under load) loses its piece and the paint, and so the whole
    // user interface, waits forever. The first paint starts the threads; keep
    // them for the whole run so no later paint depends on starting one.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    QThreadPool::globalInstance()->setExpiryTimeout(-1);

    m_nExitCode = 0;
    if (InitInstance()) {
        m_nExitCode = QApplication::exec();
    } else if (m_pMainWnd) {
        m_pMainWnd->DestroyWindow();
        m_pMainWnd = nullptr;
    }
    return ExitInstance();
}

void CWinApp::OnCloseSignal() {
    // A modal dialog or message box first, as the user would have to, then the
    // main window exactly as its close box does.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            break;
        }
        modal->close();
        if (QApplication::activeModalWidget() == modal) {
            modal->hide();
        }
    }
    if (m_pMainWnd) {
        m_pMainWnd->close();
    }
}

int CWinApp::ExitInstance() {
    if (m_pRecentFileList) {
        m_pRecentFileList->WriteList(m_strProfilePath);
    }
    return m_nExitCode;
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
    if (nMaxMRU == 0) {
        return;
    }
    delete m_pRecentFileList;
    m_pRecentFileList = new CRecentFileList(static_cast<int>(nMaxMRU), "Recent File List", "File%d",
                                            kRecentDisplayLength);
    m_pRecentFileList->ReadList(m_strProfilePath);
}

UINT CWinApp::ReadProfileInt(const char* section, const char* key, int nDefault) const {
    char value[32];
    ReadIniString(section, key, "", value, sizeof value, m_strProfilePath.c_str());
    char* end = nullptr;
    long number = std::strtol(value, &end, 10);
    if (end == value || *end != '\0') {
        return static_cast<UINT>(nDefault);
    }
    return static_cast<UINT>(number);
}

BOOL CWinApp::WriteProfileInt(const char* section, const char* key, int nValue) const {
    return WriteIniString(m_strProfilePath.c_str(), section, key, std::to_string(nValue).c_str())
               ? TRUE
               : FALSE;
}

void CWinApp::AddDocTemplate(CSingleDocTemplate* pTemplate) {
    delete m_pDocTemplate;
    m_pDocTemplate = pTemplate;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo) {
    ::ParseCommandLine(m_argc, m_argv, rCmdInfo);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo) {
    BOOL result = TRUE;
    switch (rCmdInfo.m_nShellCommand) {
        case CCommandLineInfo::FileNew:
            if (!OnCommand(ID_FILE_NEW)) {
                OnFileNew();
            }
            if (!m_pMainWnd) {
                result = FALSE;
            }
            break;
        case CCommandLineInfo::FileOpen:
            if (!OpenDocumentFile(rCmdInfo.m_strFileName.c_str())) {
                result = FALSE;
            }
            break;
        case CCommandLineInfo::FilePrint:
        case CCommandLineInfo::FilePrintTo:
            // The window is made hidden and asked to print directly, which no
            // part of the program handles; the start ends either way.
            m_nCmdShow = kShowHide;
            OpenDocumentFile(rCmdInfo.m_strFileName.c_str());
            result = FALSE;
            break;
        case CCommandLineInfo::FileDDE:
            // No document and no window: nothing would be left to run.
            m_nCmdShow = kShowHide;
            result = FALSE;
            break;
        case CCommandLineInfo::AppUnregister: {
            BOOL unregistered = Unregister();
            if (!rCmdInfo.m_bRunEmbedded) {
                AfxMessageBox(unregistered ? AFX_IDP_UNREG_DONE : AFX_IDP_UNREG_FAILURE);
            }
            // The run leaves no trace: the recent-file list is not written back.
            delete m_pRecentFileList;
            m_pRecentFileList = nullptr;
            result = FALSE;
            break;
        }
    }
    return result;
}

CDocument* CWinApp::OpenDocumentFile(const char* pszFileName) {
    return m_pDocTemplate ? m_pDocTemplate->OpenDocumentFile(pszFileName) : nullptr;
}

void CWinApp::AddToRecentFileList(const std::string& path) {
    if (m_pRecentFileList) {
        m_pRecentFileList->Add(path);
    }
    if (m_pMainWnd) {
        m_pMainWnd->RefreshRecentFiles();
    }
}

bool CWinApp::OnCommand(UINT nID) {
    if (nID == ID_APP_EXIT) {
        OnAppExit();
        return true;
    }
    if (nID >= ID_FILE_MRU_FILE1 && nID <= ID_FILE_MRU_LAST) {
        return OnOpenRecentFile(nID);
    }
    return false;
}

void CWinApp::OnFileNew() {
    if (m_pDocTemplate) {
        m_pDocTemplate->OpenDocumentFile(nullptr);
    }
}

void CWinApp::OnFileOpen() {
    std::string name = AfxAskOpenFileName(HandleOf(m_pMainWnd));
    if (!name.empty()) {
        OpenDocumentFile(name.c_str());
    }
}

void CWinApp::OnAppExit() {
    if (m_pMainWnd) {
        m_pMainWnd->close();
    }
}

bool CWinApp::OnOpenRecentFile(UINT nID) {
    if (!m_pRecentFileList) {
        return false;
    }
    int index = static_cast<int>(nID - ID_FILE_MRU_FILE1);
    std::string path = m_pRecentFileList->GetPath(index);
    if (path.empty()) {
        return false;
    }
    if (!OpenDocumentFile(path.c_str())) {
        m_pRecentFileList->Remove(index);
        if (m_pMainWnd) {
            m_pMainWnd->RefreshRecentFiles();
        }
    }
    return true;
}
