/*
 * Builds the frame around one view and a document, then routes commands through them. LoadFrame
 * must run before InitialUpdateFrame, because it links the document, view and frame to each other
 * and sets the active view. Destroying the main frame ends the message loop, but the object is
 * kept alive.
 */
#include "app/framework/frame_wnd.h"

#include "app/framework/app_context.h"
#include "app/framework/message_loop.h"
#include "app/framework/resources.h"
#include "app/framework/view.h"

BOOL CFrameWnd::PreCreateWindow(FramePlacement&) {
    return TRUE;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, CDocument* pDocument, CView* (*viewFactory)()) {
    // A subclass can change m_cs here, and the window is placed from it at the end of LoadFrame.
    if (!PreCreateWindow(m_cs)) {
        return FALSE;
    }
    if (!AfxHasMenu(nIDResource)) {
        return FALSE;
    }
    // The document string's first part, up to its first newline.
    std::string documentString = AfxLoadText(nIDResource);
    // For "Notes\nNote\n" the title is "Notes"; a string without a newline is used whole, because
    // find returns npos.
    m_strTitle = documentString.substr(0, documentString.find('\n'));
    CreateFrameWindow(nIDResource);

    // The link is set before the view is made, so the view's OnCreate can already reach the frame
    // through the document.
    m_pDocument = pDocument;
    if (pDocument) {
        pDocument->m_pFrame = this;
    }
    if (viewFactory) {
        CView* view = viewFactory();
        view->m_pDocument = pDocument;
        view->m_pFrame = this;
        bool bCreated = view->CreateViewWindow(GetFrameHandle()) != FALSE;
        if (bCreated) {
            SetViewWindow(view->GetWindowHandle());
        }
        // On failure the document-to-frame link is undone, so the document does not point at a
        // frame the template is about to delete.
        if (!bCreated || view->OnCreate() == -1) {
            if (pDocument) {
                pDocument->m_pFrame = nullptr;
            }
            m_pDocument = nullptr;
            return FALSE;
        }
        m_pActiveView = view;
    }
    PlaceWindow();
    return TRUE;
}

void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL bMakeVisible) {
    if (m_pActiveView) {
        m_pActiveView->OnInitialUpdate();
    }
    OnUpdateFrameTitle();
    RefreshRecentFiles();
    if (bMakeVisible) {
        CAppContext* app = AfxGetAppContext();
        // The show state the process started with applies; without an application context the
        // frame is shown normally.
        ActivateFrame(app ? app->m_nCmdShow : kShowNormal);
    }
}

void CFrameWnd::ActivateFrame(int nCmdShow) {
    ShowWindow(nCmdShow);
}

void CFrameWnd::OnUpdateFrameTitle() {
    std::string documentTitle = m_pDocument ? m_pDocument->GetTitle() : std::string();
    // Document "a.txt" and title "Notes" give "a.txt - Notes"; an empty document title gives just
    // "Notes".
    SetCaption(documentTitle.empty() ? m_strTitle : documentTitle + " - " + m_strTitle);
}

bool CFrameWnd::SendCommand(UINT nID) {
    // Once destroyed, the frame ignores commands, so late menu or accelerator events reach no
    // torn-down view.
    if (m_bDestroyed) {
        return false;
    }
    // View, document, frame and application are tried in turn, and the first handler stops the
    // chain.
    if (m_pActiveView && m_pActiveView->OnCommand(nID)) {
        return true;
    }
    if (m_pDocument && m_pDocument->OnCommand(nID)) {
        return true;
    }
    if (OnCommand(nID)) {
        return true;
    }
    CAppContext* app = AfxGetAppContext();
    return app && app->OnCommand(nID);
}

bool CFrameWnd::OnCommand(UINT) {
    return false;
}

void CFrameWnd::DestroyWindow() {
    if (m_bDestroyed) {
        return;
    }
    // The flag is set first, so a call made again during teardown returns at once.
    m_bDestroyed = true;
    if (m_pActiveView) {
        m_pActiveView->OnDestroy();
    }
    HideWindow();
    CAppContext* app = AfxGetAppContext();
    // Only the main frame ends the loop, and the main-window pointer is cleared first so nothing
    // reaches the closing frame.
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        // Ends the message loop (every nested one too) with exit code 0.
        AfxEndMessageLoop(0);
    }
    // The window object itself stays: service threads may still hold pointers
    // into its view, and nothing shows it again.
}
