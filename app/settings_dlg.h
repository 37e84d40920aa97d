// The settings dialog (template 130): shows the served directory, the option
// of check box 1001, the switch for TFTP options (check box 1003) and the one
// for uploads (check box 1004) and the one for IPv6 (check box 1005).
#pragma once

#include <string>

#include "app/framework/dialog.h"

// State of check box 1001 (0 clear, 1 ticked); 1 at start, stored nowhere.
// User-interface thread only.
extern int g_bSettingsCheck;

class CLogList;

// Check box 1001 is "Scroll to the newest line": makes `pLogList` follow new
// lines while g_bSettingsCheck is set, and stay where the user scrolled while
// it is clear. Null does nothing. User-interface thread only.
void ApplySettingsCheck(CLogList* pLogList);

class CSettingsDlg : public CDialog {
  public:
    // `pLogList` (may be null) is the list that check box 1001 steers.
    explicit CSettingsDlg(CLogList* pLogList = nullptr);

  protected:
    // User-interface thread only.
    BOOL OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(UINT nID) override;

  private:
    // User-interface thread only.
    void OnBrowse();
    void OnOptionCheck();
    void OnTftpOptions();
    void OnTftpUploads();
    // The uploads check box says so while the served folder is one where
    // uploads are refused (the program's own, or beneath it).
    void ShowWhereUploadsGo(const char* szServeDir);

    std::string m_uploadsBoxText;  // the box's text from the dialog template

    CLogList* m_pLogList;
};
