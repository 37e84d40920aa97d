// The framework's message box: caption = the application's name, warning
// icon, OK.
#pragma once

#include <QString>

#include "app/framework/afx.h"

// Shows `text` modally and returns IDOK once dismissed. The owner is the main
// window while it is shown, else none. User-interface thread only.
int AfxMessageBox(const QString& text);
// The same with string `nIDPrompt` of the language library.
int AfxMessageBox(UINT nIDPrompt);
