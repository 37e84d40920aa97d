// The main window: at the top-left corner, 600 x 400, its contents the menu
// bar and the log view; below the log, once the user asks for it, the
// transfers pane.
#pragma once

#include "app/framework/frame_wnd.h"

class CMainFrame : public CFrameWnd {
  public:
    // Each of these runs on the user-interface thread only.
    BOOL PreCreateWindow(FramePlacement& cs) override;

    // Shows or hides the transfers pane and checks its menu item. Until it is
    // first shown the log view alone fills the window, as it always has.
    void ShowTransfersPane(bool bShow);
    bool IsTransfersPaneShown() const;
    // The pane's window; null until the pane is first shown.
    WindowHandle GetTransfersPane() const { return m_hTransfersPane; }

  protected:
    // Options > Transfers: the pane on or off, kept in the profile.
    bool OnCommand(UINT nID) override;

  private:
    WindowHandle m_hTransfersPane = nullptr;
};

// Where the choice is kept in the profile: section "Settings", key
// "Transfers", 1 for shown.
inline constexpr const char kTransfersProfileSection[] = "Settings";
inline constexpr const char kTransfersProfileKey[] = "Transfers";
