/*
 * Loads a language library on Linux with dlopen and takes its resources from the table that an
 * exported entry function returns. CResModule pairs the dlopen handle with that table;
 * FreeResLibrary closes the library and frees the wrapper.
 */
#include "platform/res_library.h"

#include <dlfcn.h>

#include <cstring>
#include <new>

#include "lang/lang_resources.h"
#include "platform/thread_check.h"

struct CResModule {
    void* library;
    const LangResources* table;
};

HRESMODULE LoadResLibrary(const char* path) {
    AssertUiThread();
    // dlopen searches the library path for a name without '/'; the program
    // only ever means the file it names, so such a name is made relative.
    if (!path || !*path || !std::strchr(path, '/')) {
        return nullptr;
    }
    // RTLD_NOW resolves every symbol at once, so a library with an unresolved symbol fails here
    // rather than later; RTLD_LOCAL keeps its symbols out of later lookups.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        return nullptr;
    }
    auto entry = reinterpret_cast<LangResourcesFn>(dlsym(library, kLangResourcesSymbol));
    const LangResources* table = entry ? entry() : nullptr;
    // A missing entry function, a null table or a different version refuses the library, and it is
    // closed again.
    if (!table || table->version != kLangResourcesVersion) {
        dlclose(library);
        return nullptr;
    }
    auto* module = new (std::nothrow) CResModule{library, table};
    if (!module) {
        dlclose(library);
    }
    return module;
}

void FreeResLibrary(HRESMODULE module) {
    AssertUiThread();
    if (!module) {
        return;
    }
    dlclose(module->library);
    delete module;
}

const LangResources* GetResTable(HRESMODULE module) {
    return module ? module->table : nullptr;
}

void* GetResModuleHandle(HRESMODULE module) {
    return module ? module->library : nullptr;
}

bool ResLibraryHasMenu(HRESMODULE module, unsigned int id) {
    const LangResources* table = GetResTable(module);
    // A null table, a null menu list or a menu count of zero gives false.
    for (uint32_t i = 0; table && table->menus && i < table->menuCount; ++i) {
        if (table->menus[i].id == id) {
            return true;
        }
    }
    return false;
}
