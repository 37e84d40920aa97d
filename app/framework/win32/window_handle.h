// The framework's opaque window handle and the Win32 window it stands for.
#pragma once

#include <windows.h>

#include "app/framework/afx.h"

inline HWND HwndOf(WindowHandle window) {
    return reinterpret_cast<HWND>(window);
}

inline WindowHandle HandleOf(HWND hwnd) {
    return reinterpret_cast<WindowHandle>(hwnd);
}

// The instance whose window classes the back end registers: the program's.
inline HINSTANCE ProgramInstance() {
    return GetModuleHandleA(nullptr);
}
