// The settings dialog (template 130): shows the served directory and the
// option of check box 1001.
#pragma once

#include "app/framework/dialog.h"

// State of check box 1001 (0 clear, 1 ticked); 1 at start, stored nowhere.
// User-interface thread only.
extern int g_bSettingsCheck;

class CSettingsDlg : public CDialog {
  public:
    CSettingsDlg();

  protected:
    // User-interface thread only.
    BOOL OnInitDialog() override;
    void OnOK() override;
    bool OnCommand(UINT nID) override;

  private:
    void OnBrowse();
    void OnOptionCheck();
};
