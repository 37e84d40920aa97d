// The back end's message loop, as the shared code may use it.
#pragma once

#include <functional>

// Ends the message loop, and every nested one (a modal dialog's, a message
// box's), with `nExitCode`. User-interface thread only.
void AfxEndMessageLoop(int nExitCode);

// Runs `call` on the user-interface thread, from its message loop (also a
// modal one), and returns once it has run. On the user-interface thread, or
// before the window system has started, it runs at once. Any thread.
void AfxCallOnUiThread(const std::function<void()>& call);
