// A language library's resource table (lang/lang_resources.h) as a resource
// script for windres: the Windows library carries the very menu, accelerators,
// icon, dialogs and strings the table of the Linux library holds.
#pragma once

#include <string>

struct LangResources;

// The script of `table`, UTF-8 with "#pragma code_page(65001)". Each icon is
// named by `iconFile` with its id put in place of "%u" (the .ico files are
// written separately). Returns false with `error` set when the table holds
// something a script cannot say (an unknown key, a control character in a
// text, an icon control that names no number).
bool WriteRcScript(const LangResources& table, const std::string& iconFile, std::string& script,
                   std::string& error);

// Dialog units of MS Shell Dlg 8 pt at 96 dots per inch, whose average
// character is 6 x 13 pixels: 4 units a character across, 8 down, so one unit
// is 1.5 pixels across and 1.625 down. The tables lay dialogs out in pixels;
// these keep that size on such a screen and grow with the system's font.
int PixelsToDialogUnitsX(int pixels);
int PixelsToDialogUnitsY(int pixels);
