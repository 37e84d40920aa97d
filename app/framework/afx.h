// Basic types and constants of the shell framework.
#pragma once

using BOOL = int;
using UINT = unsigned int;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// A window of the back end, opaque to the shared code (app/framework/qt/
// window_handle.h turns it into a widget and back).
struct FrameworkWindow;
using WindowHandle = FrameworkWindow*;

// How a frame is shown: the show state the process was started with, or the
// one the program asks for.
enum : int {
    kShowHide = 0,
    kShowNormal = 1,
    kShowMinimized = 2,
    kShowMaximized = 3,
    kShow = 5,  // shown, a minimised window stays minimised
};

// "Let the window system choose" for a position or size.
inline constexpr int kPlaceByDefault = static_cast<int>(0x80000000u);

// The creation parameters of a frame window: its outer rectangle.
struct FramePlacement {
    int x = kPlaceByDefault;
    int y = kPlaceByDefault;
    int cx = kPlaceByDefault;
    int cy = kPlaceByDefault;
};
