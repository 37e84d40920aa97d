// Views of the document/view framework. A view is a widget that fills the
// client area of its frame and takes commands first.
#pragma once

#include <QTreeView>

#include "app/framework/afx.h"

class CDocument;
class CFrameWnd;

// The part every view shares, whatever widget it is. User-interface thread.
class CView {
  public:
    virtual ~CView() = default;

    // The widget of the view.
    virtual QWidget* GetWidget() = 0;

    // Runs once the widget has its parent; -1 refuses the creation.
    virtual int OnCreate() { return 0; }
    // Runs when the frame is first shown with its document.
    virtual void OnInitialUpdate() {}
    // Runs when the frame goes, while the widget still exists.
    virtual void OnDestroy() {}
    // Commands reach the view first; true when handled.
    virtual bool OnCommand(UINT) { return false; }

    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const { return m_pFrame; }

    CDocument* m_pDocument = nullptr;
    CFrameWnd* m_pFrame = nullptr;
};

// A view whose widget is a list in report form: rows under column headings.
class CListView : public QTreeView, public CView {
  public:
    CListView() = default;
    QWidget* GetWidget() override { return this; }
};

// Factory helpers that stand in for the framework's run-time classes.
template <class T>
CView* NewView() {
    return new T;
}
