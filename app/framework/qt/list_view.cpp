// The Qt back end's list of a list view, and what the shared code may do with
// any window.
#include <QTreeView>

#include "app/framework/qt/window_handle.h"
#include "app/framework/view.h"
#include "app/framework/window.h"

BOOL CListView::CreateViewWindow(WindowHandle hParent) {
    // The frame's window owns it from here on.
    m_hList = HandleOf(new QTreeView(WidgetOf(hParent)));
    return TRUE;
}

void AfxShowWindow(WindowHandle window, bool bShow) {
    if (QWidget* widget = WidgetOf(window)) {
        widget->setVisible(bShow);
    }
}

bool AfxIsWindowShown(WindowHandle window) {
    QWidget* widget = WidgetOf(window);
    return widget && !widget->isHidden();
}
