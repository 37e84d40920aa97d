#include "app/framework/resources.h"

#include "lang/lang_resources.h"
#include "platform/res_strings.h"
#include "platform/thread_check.h"

namespace {
HRESMODULE g_hResource = nullptr;

// The first resource numbered `id` in one array of the current source (the
// array `items`, `count` long); null when the source lacks it.
template <typename TResource>
const TResource* FindTableEntry(const TResource* const LangResources::*items,
                              const uint32_t LangResources::*count, UINT id) {
    const LangResources* table = GetResTable(g_hResource);
    if (!table || !(table->*items)) {
        return nullptr;
    }
    for (uint32_t i = 0; i < table->*count; ++i) {
        if ((table->*items)[i].id == id) {
            return &(table->*items)[i];
        }
    }
    return nullptr;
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

std::string AfxLoadText(UINT id) {
    return LoadResString(id);
}

bool AfxHasMenu(UINT id) {
    return ResLibraryHasMenu(g_hResource, id);
}

const LangMenu* AfxFindMenu(UINT id) {
    return FindTableEntry(&LangResources::menus, &LangResources::menuCount, id);
}

const LangAccelTable* AfxFindAccelTable(UINT id) {
    return FindTableEntry(&LangResources::accelTables, &LangResources::accelTableCount, id);
}

const LangDialog* AfxFindDialog(UINT id) {
    return FindTableEntry(&LangResources::dialogs, &LangResources::dialogCount, id);
}

const LangIcon* AfxFindIcon(UINT id) {
    return FindTableEntry(&LangResources::icons, &LangResources::iconCount, id);
}
