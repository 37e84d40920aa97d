/*
 * Keeps each control's notification target as a window property and routes WM_NOTIFY to it.
 * SetNotifyTarget stores or removes the target, and ReflectNotify finds it through the header's
 * sending window, handing the answer on only when the target marks it handled.
 */
#include "app/framework/win32/notify_target.h"

namespace {

// A window property holds the target, so it goes with the control.
constexpr char kTargetProperty[] = "LanfeedNotifyTarget";

}  // namespace

void SetNotifyTarget(HWND control, CNotifyTarget* target) {
    if (target) {
        SetPropA(control, kTargetProperty, reinterpret_cast<HANDLE>(target));
    } else {
        RemovePropA(control, kTargetProperty);
    }
}

bool ReflectNotify(LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header || !header->hwndFrom) {
        return false;
    }
    auto* target = reinterpret_cast<CNotifyTarget*>(GetPropA(header->hwndFrom, kTargetProperty));
    if (!target) {
        return false;
    }
    bool handled = false;
    LRESULT answer = target->OnNotify(header, &handled);
    // An unhandled notification leaves *result untouched for the caller's own default handling.
    if (handled) {
        *result = answer;
    }
    return handled;
}
