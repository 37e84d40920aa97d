// The Win32 back end's list of a list view, and what the shared code may do
// with any window.
// windows.h first: the other system headers build on it.
#include <windows.h>

#include <commctrl.h>

#include "app/framework/view.h"
#include "app/framework/win32/frame_window.h"
#include "app/framework/win32/window_handle.h"
#include "app/framework/window.h"

BOOL CListView::CreateViewWindow(WindowHandle hParent) {
    // A report list that holds no rows of its own: whoever shows rows in it
    // answers LVN_GETDISPINFO (the style cannot be added later). The frame's
    // window owns it from here on.
    HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA |
                                    LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
                                0, 0, 0, 0, HwndOf(hParent), nullptr, ProgramInstance(), nullptr);
    m_hList = HandleOf(list);
    return list ? TRUE : FALSE;
}

void AfxShowWindow(WindowHandle window, bool bShow) {
    HWND hwnd = HwndOf(window);
    if (!hwnd) {
        return;
    }
    ShowWindow(hwnd, bShow ? SW_SHOW : SW_HIDE);
    // A frame shares its client area between its children by who is shown.
    RelayoutFrameOf(hwnd);
}

bool AfxIsWindowShown(WindowHandle window) {
    HWND hwnd = HwndOf(window);
    return hwnd && (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
}
