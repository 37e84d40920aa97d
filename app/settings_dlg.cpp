#include "app/settings_dlg.h"

#include <string>

#include "app/framework/file_dialog.h"
#include "app/framework/resources.h"
#include "app/log_list.h"
#include "lang/resource_ids.h"
#include "platform/thread_check.h"
#include "platform/upload_file.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_switches.h"

int g_bSettingsCheck = 1;

void ApplySettingsCheck(CLogList* pLogList) {
    AssertUiThread();
    if (!pLogList) {
        return;
    }
    bool bFollow = g_bSettingsCheck != 0;
    pLogList->SetFollowNewest(bFollow);
    if (bFollow) {
        // Catch up with the lines that came while the list stood still.
        pLogList->ScrollToEnd();
    }
}

CSettingsDlg::CSettingsDlg(CLogList* pLogList) : CDialog(IDD_SETTINGS), m_pLogList(pLogList) {}

BOOL CSettingsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    char szServeDir[kMaxPath];
    CopyServeDir(szServeDir);
    SetControlText(IDC_SERVE_DIR, szServeDir);
    CheckDlgButton(IDC_OPTION_CHECK, static_cast<UINT>(g_bSettingsCheck));
    // A library whose template has no such box simply shows none.
    CheckDlgButton(IDC_TFTP_OPTIONS, g_bAnswerTftpOptions.load() ? 1u : 0u);
    CheckDlgButton(IDC_TFTP_UPLOADS, g_bAcceptUploads.load() ? 1u : 0u);
    CheckDlgButton(IDC_TFTP_IPV6, g_bServeIpv6.load() ? 1u : 0u);
    m_uploadsBoxText = GetControlText(IDC_TFTP_UPLOADS);
    ShowWhereUploadsGo(szServeDir);
    return TRUE;
}

void CSettingsDlg::OnOK() {
    // Nothing to take over: the directory and the option took effect when they
    // were changed, and the edit box is never read back.
    CDialog::OnOK();
}

bool CSettingsDlg::OnCommand(UINT nID) {
    switch (nID) {
        case IDC_BROWSE:
            OnBrowse();
            return true;
        case IDC_OPTION_CHECK:
            OnOptionCheck();
            return true;
        case IDC_TFTP_OPTIONS:
            OnTftpOptions();
            return true;
        case IDC_TFTP_UPLOADS:
            OnTftpUploads();
            return true;
        case IDC_TFTP_IPV6:
            // The listener opens or closes port 69 over IPv6 within a second.
            g_bServeIpv6.store(IsDlgButtonChecked(IDC_TFTP_IPV6) != 0);
            return true;
        default:
            return false;
    }
}

void CSettingsDlg::OnBrowse() {
    AssertUiThread();
    char szServeDir[kMaxPath];
    CopyServeDir(szServeDir);
    std::string chosen = AfxAskFolderName(GetSafeHwnd(), IDS_BROWSE_TITLE, szServeDir);
    if (chosen.empty()) {
        return;  // cancelled, or nothing with a file-system path was chosen
    }
    if (!SetServeDir(chosen.c_str())) {
        // No room for the path and its separator: the previous directory stays
        // in force, and the box goes on showing it.
        SetControlText(IDC_SERVE_DIR, szServeDir);
        return;
    }
    SetControlText(IDC_SERVE_DIR, chosen);
    ShowWhereUploadsGo(chosen.c_str());
}

void CSettingsDlg::ShowWhereUploadsGo(const char* szServeDir) {
    if (GetDlgItem(IDC_TFTP_UPLOADS) == nullptr) {
        return;  // a library whose template has no such box
    }
    // A library made before this text keeps the template's text.
    std::string refused = AfxLoadText(IDS_UPLOADS_BOX_NOT_HERE);
    bool bRefused = !refused.empty() && IsInProgramFolder(szServeDir);
    SetControlText(IDC_TFTP_UPLOADS, bRefused ? refused : m_uploadsBoxText);
}

void CSettingsDlg::OnOptionCheck() {
    AssertUiThread();
    g_bSettingsCheck = static_cast<int>(IsDlgButtonChecked(IDC_OPTION_CHECK));
    ApplySettingsCheck(m_pLogList);
}

void CSettingsDlg::OnTftpOptions() {
    // Like the served directory: in force at once for every later request.
    g_bAnswerTftpOptions.store(IsDlgButtonChecked(IDC_TFTP_OPTIONS) != 0);
}

void CSettingsDlg::OnTftpUploads() {
    // Like the options: in force at once for every later request.
    g_bAcceptUploads.store(IsDlgButtonChecked(IDC_TFTP_UPLOADS) != 0);
}
