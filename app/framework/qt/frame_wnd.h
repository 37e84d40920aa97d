// The main frame window: menu bar, accelerators, icon and caption from a
// resource number of the language library, one view in its client area, and
// the routing of commands.
#pragma once

#include <QMainWindow>
#include <QString>

#include "app/framework/afx.h"
#include "app/framework/document.h"

class CView;
class QMenu;

class CFrameWnd : public QMainWindow, public CDocumentFrame {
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
    // Shows the recent-file list as it is now in every menu that holds it.
    void RefreshRecentFiles();
    // Writes the caption: "document title - window title".
    void OnUpdateFrameTitle() override;
    WindowHandle GetFrameHandle() override;
    void CloseFrame() override;
    CFrameWnd* GetFrameWnd() override { return this; }

    // Puts a check mark at (or takes it from) the menu item of command
    // `nID`, wherever the menu holds it; a menu without it is left as it is.
    void CheckMenuItem(UINT nID, bool bChecked);

    // Carries out a command as the menu does: the view first, then the
    // document, the frame and the application. True when someone handled it.
    bool SendCommand(UINT nID);

    // Closes the window for good: the view's OnDestroy runs, the window hides,
    // and when it is the main window the event loop ends with code 0.
    void DestroyWindow() override;
    bool IsDestroyed() const { return m_bDestroyed; }

    CView* GetActiveView() const { return m_pActiveView; }
    CDocument* GetActiveDocument() const { return m_pDocument; }
    const QString& GetTitle() const { return m_strTitle; }
    // The outer rectangle asked for at creation.
    const FramePlacement& GetCreateStruct() const { return m_cs; }

  protected:
    // The frame's own commands; true when handled.
    virtual bool OnCommand(UINT nID);

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    QString m_strTitle;

  private:
    void BuildMenu(UINT nIDResource);
    void BuildAccelerators(UINT nIDResource);
    void FillRecentFiles(QMenu* menu);

    FramePlacement m_cs;
    CView* m_pActiveView = nullptr;
    CDocument* m_pDocument = nullptr;
    bool m_bDestroyed = false;
    bool m_bPlaced = false;
};

template <class T>
CDocumentFrame* NewFrame() {
    return new T;
}
