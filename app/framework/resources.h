// The framework's current resource source: the language library's menus,
// accelerators, icons, dialog templates and strings.
#pragma once

#include <QIcon>
#include <QString>

#include "app/framework/afx.h"
#include "platform/res_library.h"

struct LangMenu;
struct LangAccelTable;
struct LangDialog;

// Makes `module` the source of every resource, the framework's strings
// included. Null leaves no menus, dialogs or icons, but keeps the strings of
// the last library. User-interface thread only.
void AfxSetResourceHandle(HRESMODULE module);
HRESMODULE AfxGetResourceHandle();

// String `id` of the current source ("" when missing). Any thread.
QString AfxLoadString(UINT id);

// Resources by number; null (or a null icon) when the source lacks them.
// User-interface thread only.
const LangMenu* AfxFindMenu(UINT id);
const LangAccelTable* AfxFindAccelTable(UINT id);
const LangDialog* AfxFindDialog(UINT id);
QIcon AfxLoadIcon(UINT id);
