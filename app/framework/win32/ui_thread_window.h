// The back end's message-only window on the user-interface thread: other
// threads reach the user-interface thread through it, and the back end's
// parts that need a window of their own for timers and wake-ups take one like
// it.
#pragma once

#include <windows.h>

// Makes the message-only window that AfxCallOnUiThread sends to. Called once
// by CWinApp::Run, on the user-interface thread, before InitInstance.
void CreateUiThreadWindow();

// A new message-only window of the user-interface thread whose messages go
// to `procedure`, with `data` in its GWLP_USERDATA; null when none can be
// made. Destroy it with DestroyWindow: messages posted to it later are
// dropped with it. User-interface thread only.
HWND CreateMessageWindow(WNDPROC procedure, void* data);

// Ends every dialog and message box of the user-interface thread with
// `nResult`. User-interface thread only.
void EndThreadDialogs(int nResult);
