// Message boxes for code without widgets (the services).
#pragma once

// Shows a modal message box with the given caption and text, no icon and an
// OK button, with no owner window, and returns once the user has dismissed it.
// The box is shown by the user-interface thread; a service thread that calls
// this waits meanwhile, while the rest of the program keeps running.
// Safe to call from any thread.
void ServiceMessageBox(const char* caption, const char* text);
