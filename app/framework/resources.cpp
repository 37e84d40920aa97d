#include "app/framework/resources.h"

#include <QPixmap>

#include "lang/lang_resources.h"
#include "platform/res_strings.h"
#include "platform/thread_check.h"

namespace {
HRESMODULE g_hResource = nullptr;

const LangResources* Table() {
    return GetResTable(g_hResource);
}
}  // namespace

void AfxSetResourceHandle(HRESMODULE module) {
    AssertUiThread();
    g_hResource = module;
    // The strings are copied and kept for the rest of the process, also when the
    // library goes: threads that still log must find their texts.
    if (module) {
        SetResStrings(GetResTable(module));
    }
}

HRESMODULE AfxGetResourceHandle() {
    return g_hResource;
}

QString AfxLoadString(UINT id) {
    return QString::fromLocal8Bit(LoadResString(id));
}

const LangMenu* AfxFindMenu(UINT id) {
    const LangResources* table = Table();
    for (uint32_t i = 0; table && table->menus && i < table->menuCount; ++i) {
        if (table->menus[i].id == id) {
            return &table->menus[i];
        }
    }
    return nullptr;
}

const LangAccelTable* AfxFindAccelTable(UINT id) {
    const LangResources* table = Table();
    for (uint32_t i = 0; table && table->accelTables && i < table->accelTableCount; ++i) {
        if (table->accelTables[i].id == id) {
            return &table->accelTables[i];
        }
    }
    return nullptr;
}

const LangDialog* AfxFindDialog(UINT id) {
    const LangResources* table = Table();
    for (uint32_t i = 0; table && table->dialogs && i < table->dialogCount; ++i) {
        if (table->dialogs[i].id == id) {
            return &table->dialogs[i];
        }
    }
    return nullptr;
}

QIcon AfxLoadIcon(UINT id) {
    const LangResources* table = Table();
    for (uint32_t i = 0; table && table->icons && i < table->iconCount; ++i) {
        if (table->icons[i].id == id && table->icons[i].xpm) {
            QPixmap pixmap(table->icons[i].xpm);
            return pixmap.isNull() ? QIcon() : QIcon(pixmap);
        }
    }
    return {};
}
