// The main frame window: menu bar, accelerators, icon and caption from a
// resource number of the language library, one view in its client area, and
// the routing of commands. The window itself belongs to the back end.
#pragma once

#include <string>

#include "app/framework/afx.h"
#include "app/framework/document.h"

class CView;
// The back end's window of a frame.
class CFrameWindow;

class CFrameWnd : public CDocumentFrame {
  public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Each of these runs on the user-interface thread only.

    // Fills in the creation parameters; FALSE refuses the creation.
    virtual BOOL PreCreateWindow(FramePlacement& cs);

    // Creates the frame from resource `nIDResource` (menu required; accelerators,
    // icon and the title from the first part of document string nIDResource)
    // with one view from `viewFactory` showing `pDocument`. FALSE when the
    // placement is refused, the menu is missing or the view refuses creation.
    BOOL LoadFrame(UINT nIDResource, CDocument* pDocument, CView* (*viewFactory)()) override;

    // Shows the frame with its document for the first time.
    void InitialUpdateFrame(CDocument* pDocument, BOOL bMakeVisible) override;
    void ActivateFrame(int nCmdShow);
    void ShowWindow(int nCmdShow);
    // Paints the window now, without waiting for the message loop.
    void UpdateWindow();
    // The caption (title bar text).
    void SetCaption(const std::string& text);
    std::string GetCaption() const;
    // Shows the recent-file list as it is now in every menu that holds it.
    void RefreshRecentFiles();
    // Writes the caption: "document title - window title".
    void OnUpdateFrameTitle() override;
    WindowHandle GetFrameHandle() override;
    // Closes the window as its close box does.
    void CloseFrame() override;
    CFrameWnd* GetFrameWnd() override { return this; }

    // Puts a check mark at (or takes it from) the menu item of command
    // `nID`, wherever the menu holds it; a menu without it is left as it is.
    void CheckMenuItem(UINT nID, bool bChecked);

    // Puts `hPane` below the view, with a bar between them that the user can
    // drag; the two share the height `nViewShare` to `nPaneShare`. The view
    // keeps the focus. Once per frame; later calls do nothing.
    void SplitBelowView(WindowHandle hPane, int nViewShare, int nPaneShare);

    // Carries out a command as the menu does: the view first, then the
    // document, the frame and the application. True when someone handled it.
    bool SendCommand(UINT nID);

    // Closes the window for good: the view's OnDestroy runs, the window hides,
    // and when it is the main window the message loop ends with code 0.
    void DestroyWindow() override;
    bool IsDestroyed() const { return m_bDestroyed; }

    CView* GetActiveView() const { return m_pActiveView; }
    CDocument* GetActiveDocument() const { return m_pDocument; }
    const std::string& GetTitle() const { return m_strTitle; }
    // The outer rectangle asked for at creation.
    const FramePlacement& GetCreateStruct() const { return m_cs; }

  protected:
    // The frame's own commands; true when handled.
    virtual bool OnCommand(UINT nID);

    std::string m_strTitle;

  private:
    // The back end's part of LoadFrame: the caption, the icon, the menu and
    // the accelerators of resource `nIDResource`.
    void CreateFrameWindow(UINT nIDResource);
    // The view's window fills the client area.
    void SetViewWindow(WindowHandle hView);
    // Gives the window the size and position of m_cs.
    void PlaceWindow();
    void HideWindow();

    FramePlacement m_cs;
    CFrameWindow* m_pWindow = nullptr;
    CView* m_pActiveView = nullptr;
    CDocument* m_pDocument = nullptr;
    bool m_bDestroyed = false;
};

template <class T>
CDocumentFrame* NewFrame() {
    return new T;
}
