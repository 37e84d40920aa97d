// The framework's file pickers: the language library's titles and filter, the
// owner window modal while they show. Names are bytes in the system's narrow
// encoding (UTF-8 on Linux); "" when the user cancels. User-interface thread
// only.
#pragma once

#include <string>

#include "app/framework/afx.h"

// Asks for an existing file to open.
std::string AfxAskOpenFileName(WindowHandle owner);
// Asks for a file to save to, `proposed` filled in.
std::string AfxAskSaveFileName(WindowHandle owner, const std::string& proposed);
// Asks for a folder, titled with string `nIDTitle`, starting at `start`; shows
// folders only.
std::string AfxAskFolderName(WindowHandle owner, UINT nIDTitle, const std::string& start);
