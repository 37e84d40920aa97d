// WM_NOTIFY goes to a control's parent; the back end's windows (the frame)
// hand it back to the object that drives the control, found by the control's
// window.
#pragma once

#include <windows.h>

class CNotifyTarget {
  public:
    virtual ~CNotifyTarget() = default;

    // `header` comes from the control this target is registered for. Sets
    // *handled when the result is the answer to the notification.
    virtual LRESULT OnNotify(NMHDR* header, bool* handled) = 0;
};

// Makes `target` receive the notifications of `control`; null removes it.
// User-interface thread only.
void SetNotifyTarget(HWND control, CNotifyTarget* target);

// Passes a WM_NOTIFY to the target of its control. Returns true with
// *result set when the target answered. User-interface thread only.
bool ReflectNotify(LPARAM lParam, LRESULT* result);
