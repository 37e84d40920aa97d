/*
 * Gives the framework's document its file behaviour without storing any data. Opening only checks
 * that the file can be opened, and saving creates or truncates the file. Save, Save As and Close
 * arrive through OnCommand; saving asks for a name through the file dialog and records the chosen
 * path. The document reaches its frame through m_pFrame, which LoadFrame sets.
 */
#include "app/framework/document.h"

#include "app/framework/app_context.h"
#include "app/framework/file_dialog.h"
#include "app/framework/message_box.h"
#include "app/framework/path_names.h"
#include "lang/resource_ids.h"
#include "platform/file_open.h"

CDocument::CDocument() = default;
CDocument::~CDocument() = default;

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(const char* pszPathName) {
    // Nothing is read: the file only has to open, and a directory is no
    // document.
    int descriptor = OpenFileForReading(pszPathName);
    // The descriptor is closed before the check so that it is not left open on the success path.
    if (descriptor >= 0) {
        CloseFile(descriptor);
    }
    if (descriptor < 0) {
        AfxMessageBox(AFX_IDP_FAILED_TO_OPEN_DOC);
        return FALSE;
    }
    // The contents are cleared only after the file proved readable, so a failed open leaves the
    // old document intact.
    DeleteContents();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(const char* pszPathName) {
    if (!CreateEmptyFile(pszPathName)) {
        AfxMessageBox(AFX_IDP_FAILED_TO_SAVE_DOC);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CDocument::OnCloseDocument() {
    // Without a frame there is nothing to close and the call does nothing.
    if (m_pFrame) {
        m_pFrame->CloseFrame();
    }
}

bool CDocument::OnCommand(UINT nID) {
    switch (nID) {
        case ID_FILE_SAVE:
            OnFileSave();
            return true;
        case ID_FILE_SAVE_AS:
            OnFileSaveAs();
            return true;
        case ID_FILE_CLOSE:
            OnCloseDocument();
            return true;
        default:
            return false;
    }
}

void CDocument::SetTitle(const std::string& title) {
    m_strTitle = title;
    if (m_pFrame) {
        m_pFrame->OnUpdateFrameTitle();
    }
}

void CDocument::SetPathName(const std::string& path, BOOL bAddToMRU) {
    // With working folder /home/u and path "docs/../a.txt", the stored path becomes
    // "/home/u/a.txt" and the title becomes "a.txt".
    m_strPathName = AbsoluteCleanPath(path);
    SetTitle(FileNameOf(m_strPathName));
    CAppContext* app = AfxGetAppContext();
    if (bAddToMRU && app) {
        app->AddToRecentFileList(m_strPathName);
    }
}

void CDocument::OnFileSave() {
    // Asks for a name only when the document has never had a path; otherwise it overwrites the
    // known file.
    DoSave(m_strPathName, m_strPathName.empty());
}

void CDocument::OnFileSaveAs() {
    DoSave(m_strPathName, TRUE);
}

BOOL CDocument::DoSave(const std::string& path, BOOL bReplace) {
    std::string name = path;
    if (name.empty() || bReplace) {
        // A document without a path proposes its title, such as the "untitled" text, as the file
        // name.
        const std::string& proposed = name.empty() ? m_strTitle : name;
        name = AfxAskSaveFileName(m_pFrame ? m_pFrame->GetFrameHandle() : nullptr, proposed);
        // An empty name means the user cancelled, so nothing is written.
        if (name.empty()) {
            return FALSE;
        }
    }
    if (!OnSaveDocument(name.c_str())) {
        return FALSE;
    }
    // A plain save to the existing path keeps the path and does not touch the recent-file list
    // again.
    if (bReplace) {
        SetPathName(name);
    }
    return TRUE;
}
