#include "app/main_frame.h"

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs)) {
        return FALSE;
    }
    cs.x = 0;
    cs.y = 0;
    cs.cx = 600;
    cs.cy = 400;
    return TRUE;
}
