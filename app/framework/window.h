// What the shared code may do with any window of the back end.
#pragma once

#include "app/framework/afx.h"

// Shows or hides `window`. User-interface thread only.
void AfxShowWindow(WindowHandle window, bool bShow);
// Whether `window` itself is shown (whatever its parent is). User-interface
// thread only.
bool AfxIsWindowShown(WindowHandle window);
