#include "app/settings_dlg.h"

#include "app/resource_ids.h"
#include "tftp/serve_dir.h"

int g_bSettingsCheck = 1;

CSettingsDlg::CSettingsDlg() : CDialog(IDD_SETTINGS) {}

BOOL CSettingsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    char szServeDir[kMaxPath];
    CopyServeDir(szServeDir);
    SetDlgItemText(IDC_SERVE_DIR, QString::fromLocal8Bit(szServeDir));
    CheckDlgButton(IDC_OPTION_CHECK, static_cast<UINT>(g_bSettingsCheck));
    return TRUE;
}

void CSettingsDlg::OnOK() {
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
        default:
            return false;
    }
}

void CSettingsDlg::OnBrowse() {}

void CSettingsDlg::OnOptionCheck() {
    g_bSettingsCheck = static_cast<int>(IsDlgButtonChecked(IDC_OPTION_CHECK));
}
