// The About dialog: template 100 and nothing of its own.
#pragma once

#include "app/framework/dialog.h"

class CAboutDlg : public CDialog {
  public:
    CAboutDlg();
};
