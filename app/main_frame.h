// The main window: at the top-left corner, 600 x 400, its only contents the
// menu bar and the log view.
#pragma once

#include "app/framework/frame_wnd.h"

class CMainFrame : public CFrameWnd {
  public:
    // User-interface thread only.
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
};
