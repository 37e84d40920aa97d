// What the Win32 back end's application object asks of its frame windows.
#pragma once

#include <windows.h>

// Translates `message` by the accelerators of the frame window it is meant
// for (the frame or one of its children); true when it became a command and
// must not be dispatched. User-interface thread only.
bool TranslateFrameAccelerator(MSG* message);

// Lays out the frame whose child `child` is anew, after the child was shown
// or hidden. User-interface thread only.
void RelayoutFrameOf(HWND child);
