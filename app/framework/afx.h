// Basic types and constants of the shell framework.
#pragma once

using BOOL = int;
using UINT = unsigned int;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// Show states of a window.
enum : int {
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
};

// "Let the window system choose" for a position or size.
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// The creation parameters of a frame window: its outer rectangle.
struct CREATESTRUCT {
    int x = CW_USEDEFAULT;
    int y = CW_USEDEFAULT;
    int cx = CW_USEDEFAULT;
    int cy = CW_USEDEFAULT;
};
