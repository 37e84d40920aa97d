/*
 * Places the main window and manages its optional transfers pane. The frame opens at the top-left
 * at 600 by 400. The pane is created on first show and afterwards only shown or hidden; the View
 * command flips its current visibility and stores the choice in the profile.
 */
#include "app/main_frame.h"

#include "app/framework/view.h"
#include "app/framework/win_app.h"
#include "app/framework/window.h"
#include "app/transfers_pane.h"
#include "lang/resource_ids.h"
#include "platform/thread_check.h"
#include "tftp/transfer_progress.h"

BOOL CMainFrame::PreCreateWindow(FramePlacement& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) {
        return FALSE;
    }
    // Set after the base call so these values override what it filled in.
    cs.x = 0;
    cs.y = 0;
    cs.cx = 600;
    cs.cy = 400;
    return TRUE;
}

void CMainFrame::ShowTransfersPane(bool bShow) {
    AssertUiThread();
    CheckMenuItem(ID_VIEW_TRANSFERS, bShow);
    if (!m_hTransfersPane) {
        // Hiding a never-made pane needs nothing; without an active view there is nothing to
        // split.
        if (!bShow || !GetActiveView()) {
            return;
        }
        // The pane is made the first time it is wanted, below the log view,
        // which keeps three fifths of the height.
        m_hTransfersPane = CreateTransfersPane(GetFrameHandle(), g_transferProgress);
        SplitBelowView(m_hTransfersPane, 3, 2);
    }
    AfxShowWindow(m_hTransfersPane, bShow);
}

bool CMainFrame::IsTransfersPaneShown() const {
    return m_hTransfersPane && AfxIsWindowShown(m_hTransfersPane);
}

bool CMainFrame::OnCommand(UINT nID) {
    if (nID != ID_VIEW_TRANSFERS) {
        return CFrameWnd::OnCommand(nID);
    }
    const bool bShow = !IsTransfersPaneShown();
    ShowTransfersPane(bShow);
    if (CWinApp* app = AfxGetApp()) {
        app->WriteProfileInt(kTransfersProfileSection, kTransfersProfileKey, bShow ? 1 : 0);
    }
    return true;
}
