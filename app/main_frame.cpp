#include "app/main_frame.h"

#include <QSplitter>

#include "app/framework/qt/view.h"
#include "app/framework/qt/win_app.h"
#include "app/transfers_pane.h"
#include "lang/resource_ids.h"
#include "platform/thread_check.h"

BOOL CMainFrame::PreCreateWindow(FramePlacement& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) {
        return FALSE;
    }
    cs.x = 0;
    cs.y = 0;
    cs.cx = 600;
    cs.cy = 400;
    return TRUE;
}

void CMainFrame::ShowTransfersPane(bool bShow) {
    AssertUiThread();
    CheckMenuItem(ID_VIEW_TRANSFERS, bShow);
    if (!m_pTransfersPane) {
        if (!bShow || !GetActiveView()) {
            return;
        }
        // The splitter is made the first time the pane is wanted: the log
        // view moves into it, with the pane below.
        QWidget* log = GetActiveView()->GetWidget();
        takeCentralWidget();
        m_pSplitter = new QSplitter(Qt::Vertical);
        m_pSplitter->setObjectName(QStringLiteral("logAndTransfers"));
        m_pSplitter->setChildrenCollapsible(false);
        m_pSplitter->addWidget(log);
        m_pTransfersPane = new CTransfersPane(g_transferProgress);
        m_pSplitter->addWidget(m_pTransfersPane);
        m_pSplitter->setStretchFactor(0, 3);
        m_pSplitter->setStretchFactor(1, 2);
        setCentralWidget(m_pSplitter);
        // A window not yet shown has no height: the stretch factors share it
        // out once it has.
        const int height = m_pSplitter->height();
        if (height > 0) {
            m_pSplitter->setSizes({height * 3 / 5, height * 2 / 5});
        }
        log->setFocus();
    }
    m_pTransfersPane->setVisible(bShow);
}

bool CMainFrame::IsTransfersPaneShown() const {
    return m_pTransfersPane && !m_pTransfersPane->isHidden();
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
