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

// `pixels` on a screen of 96 dots per inch as pixels of this screen: the
// program declares itself DPI aware, so the system no longer scales its
// windows, and sizes given in pixels (the frame's 600 x 400, column widths)
// grow with the system's font here.
inline int ScaleToScreen(int pixels) {
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        int dotsPerInch = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
        if (screen) {
            ReleaseDC(nullptr, screen);
        }
        return dotsPerInch > 0 ? dotsPerInch : 96;
    }();
    return MulDiv(pixels, dpi, 96);
}
