// The framework's current resource source: the language library's menus,
// accelerators, icons, dialog templates and strings.
#pragma once

#include <string>

#include "app/framework/afx.h"
#include "platform/res_library.h"

struct LangMenu;
struct LangAccelTable;
struct LangDialog;
struct LangIcon;

// Makes `module` the source of every resource, the framework's strings
// included. Null leaves no menus, dialogs or icons, but keeps the strings of
// the last library. User-interface thread only.
void AfxSetResourceHandle(HRESMODULE module);
HRESMODULE AfxGetResourceHandle();

// String `id` of the current source ("" when missing), in the system's narrow
// encoding (UTF-8 on Linux). Any thread.
std::string AfxLoadText(UINT id);

// Whether the current source holds menu `id`, whatever form the back end
// takes it in. User-interface thread only.
bool AfxHasMenu(UINT id);

// Resources by number as plain tables; null when the source lacks them (on
// Windows the library's menus, dialogs, accelerators and icons are the
// system's own resources, which the back end loads itself). User-interface
// thread only.
const LangMenu* AfxFindMenu(UINT id);
const LangAccelTable* AfxFindAccelTable(UINT id);
const LangDialog* AfxFindDialog(UINT id);
const LangIcon* AfxFindIcon(UINT id);
