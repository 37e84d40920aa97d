// The framework's message box: caption = the application's name, warning
// icon, OK.
#pragma once

#include <string>

#include "app/framework/afx.h"

// Shows `text` (bytes in the system's narrow encoding, UTF-8 on Linux) modally and returns IDOK
// once dismissed. The owner is the main window while it is shown, else none. User-interface thread
// only.
int AfxMessageBox(const std::string& text);
// The same with string `nIDPrompt` of the language library.
int AfxMessageBox(UINT nIDPrompt);

// A box of its own: caption `caption`, no icon, OK, no owner. Returns IDOK
// once dismissed. User-interface thread only.
int AfxPlainMessageBox(const std::string& text, const std::string& caption);
