/*
 * Implements the application object's shared part: the name and profile path taken from the
 * program file, the recent-file list read at start and written by ExitInstance, integer profile
 * settings, and the standard commands. Shell commands and menu commands both lead to
 * OpenDocumentFile, which hands the file to the single document template; a recent entry that
 * fails to open is dropped. EndSession sets m_bExitInstanceDone so that Run skips its own
 * ExitInstance.
 */
#include "app/framework/win_app.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/framework/doc_template.h"
#include "app/framework/document.h"
#include "app/framework/file_dialog.h"
#include "app/framework/frame_wnd.h"
#include "app/framework/message_box.h"
#include "app/framework/recent_file_list.h"
#include "lang/resource_ids.h"
#include "platform/ini_reader.h"
#include "platform/profile_path.h"
#include "platform/profile_writer.h"
#include "platform/program_path.h"

namespace {

constexpr int kRecentDisplayLength = 30;

// The program's file name without its extension.
std::string ProgramBaseName(const char* argv0) {
    char path[4096];
    // Falls back to argv[0], then to an empty name, when the system cannot give the program's
    // path.
    std::string name = GetProgramPath(path, sizeof path) ? path : (argv0 ? argv0 : "");
    auto lastSeparator = std::find_if(name.rbegin(), name.rend(), IsPathSeparator);
    // base() of the reverse iterator points just past the last separator, so the erase removes the
    // directories and that separator: "/opt/tool/app.bin" becomes "app.bin". Without a separator
    // base() is begin and nothing is erased.
    name.erase(name.begin(), lastSeparator.base());
    std::size_t dot = name.rfind('.');
    // dot > 0 keeps a name that only starts with a dot whole: ".hidden" stays, "app.bin" becomes
    // "app".
    if (dot != std::string::npos && dot > 0) {
        name.erase(dot);
    }
    return name;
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
    return m_pMainWnd ? m_pMainWnd->GetFrameHandle() : nullptr;
}

void CWinApp::NameApplication(const char* argv0) {
    m_strAppName = ProgramBaseName(argv0);
    m_strProfilePath = GetProfilePath(m_strAppName);
}

int CWinApp::ExitInstance() {
    if (m_pRecentFileList) {
        m_pRecentFileList->WriteList(m_strProfilePath);
    }
    return m_nExitCode;
}

void CWinApp::EndSession() {
    // The flag set before ExitInstance makes any later call return at once.
    if (m_bExitInstanceDone) {
        return;
    }
    OnCloseSignal();
    m_bExitInstanceDone = true;
    ExitInstance();
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
    if (nMaxMRU == 0) {
        return;
    }
    // A second call replaces the earlier list, freeing it first.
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
    // Empty text, such as a missing key, and text with trailing characters both give nDefault:
    // "12" gives 12, while "12x" or "" gives nDefault.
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
            // A derived OnCommand may take ID_FILE_NEW; otherwise the template opens an empty
            // document.
            if (!OnCommand(ID_FILE_NEW)) {
                OnFileNew();
            }
            // Success here means a main window came into being, whatever happened to the document.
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
                // An embedded run tells the user nothing.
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
    std::string name = AfxAskOpenFileName(GetMainWindowHandle());
    if (!name.empty()) {
        OpenDocumentFile(name.c_str());
    }
}

void CWinApp::OnAppExit() {
    if (m_pMainWnd) {
        m_pMainWnd->CloseFrame();
    }
}

bool CWinApp::OnOpenRecentFile(UINT nID) {
    if (!m_pRecentFileList) {
        return false;
    }
    // Command ids map onto list positions: ID_FILE_MRU_FILE1 is index 0 and the next id is index
    // 1.
    int index = static_cast<int>(nID - ID_FILE_MRU_FILE1);
    std::string path = m_pRecentFileList->GetPath(index);
    // An empty path means no entry at that index, so the command is reported as unhandled.
    if (path.empty()) {
        return false;
    }
    // A file that no longer opens is removed from the list and the menu is refreshed, yet the
    // command still counts as handled.
    if (!OpenDocumentFile(path.c_str())) {
        m_pRecentFileList->Remove(index);
        if (m_pMainWnd) {
            m_pMainWnd->RefreshRecentFiles();
        }
    }
    return true;
}
