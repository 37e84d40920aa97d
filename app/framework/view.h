// Views of the document/view framework. A view is a window that fills the
// client area of its frame and takes commands first.
#pragma once

#include "app/framework/afx.h"

class CDocument;
class CFrameWnd;

// The part every view shares, whatever window it is. User-interface thread.
class CView {
  public:
    virtual ~CView() = default;

    // Makes the view's window inside the frame's window `hParent`; FALSE
    // when it cannot be made.
    virtual BOOL CreateViewWindow(WindowHandle hParent) = 0;
    // The view's window; null before CreateViewWindow.
    virtual WindowHandle GetWindowHandle() const = 0;

    // Runs once the window exists in its frame; -1 refuses the creation.
    virtual int OnCreate() { return 0; }
    // Runs when the frame is first shown with its document.
    virtual void OnInitialUpdate() {}
    // Runs when the frame goes, while the window still exists.
    virtual void OnDestroy() {}
    // Commands reach the view first; true when handled.
    virtual bool OnCommand(UINT) { return false; }

    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const { return m_pFrame; }

    CDocument* m_pDocument = nullptr;
    CFrameWnd* m_pFrame = nullptr;
};

// A view whose window is a list in report form: rows under column headings.
// The back end makes the list; what it shows is up to the view.
class CListView : public CView {
  public:
    BOOL CreateViewWindow(WindowHandle hParent) override;
    WindowHandle GetWindowHandle() const override { return m_hList; }

  private:
    WindowHandle m_hList = nullptr;
};

// Factory helpers that stand in for the framework's run-time classes.
template <class T>
CView* NewView() {
    return new T;
}
