// The served folder chosen in "lanfeed.ini": key "folder" of section "tftp".
// Without it the program's own folder is served at every start.
#pragma once

#include "platform/program_path.h"

// Keeps the value of key "folder" of section "tftp" of the INI file
// `szIniPath` ("" when there is none) for StartServeFolder. Run at start-up,
// before the services start.
void ReadServeFolderSetting(const char* szIniPath);

// Makes the served folder what the user chose: the folder from "lanfeed.ini"
// (a relative path is taken from the program's folder `szProgramDir`) when
// it exists, else `szProgramDir`, with a line that says why. With uploads on
// and the program's folder (or one beneath it) served, a line says that
// uploads will be refused there. Writes the folder served into szServed.
// Run by the TFTP listener thread as it starts, after the log is open.
void StartServeFolder(const char* szProgramDir, char (&szServed)[kMaxPath]);
