#include "platform/res_library.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "lang/lang_resources.h"
#include "platform/thread_check.h"

struct CResModule {
    HMODULE library;
    const LangResources* table;
};

HRESMODULE LoadResLibrary(const char* path) {
    AssertUiThread();
    // LoadLibrary searches the program's folder, the system's and the PATH
    // for a name without a separator; the program only ever means the file
    // it names.
    if (!path || !*path || !std::strpbrk(path, "/\\")) {
        return nullptr;
    }
    // No box from the system about a file that is no library or lacks one it
    // needs: a failed load is a null handle, nothing more.
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HMODULE library = LoadLibraryA(path);
    SetThreadErrorMode(oldMode, nullptr);
    if (!library) {
        return nullptr;
    }
    // GetProcAddress hands out a generic function pointer; the library's
    // entry point has the type of LangResourcesFn.
    auto entry = reinterpret_cast<LangResourcesFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, kLangResourcesSymbol)));
    const LangResources* table = entry ? entry() : nullptr;
    if (!table || table->version != kLangResourcesVersion) {
        FreeLibrary(library);
        return nullptr;
    }
    auto* module = new (std::nothrow) CResModule{library, table};
    if (!module) {
        FreeLibrary(library);
    }
    return module;
}

void FreeResLibrary(HRESMODULE module) {
    AssertUiThread();
    if (!module) {
        return;
    }
    FreeLibrary(module->library);
    delete module;
}

const LangResources* GetResTable(HRESMODULE module) {
    return module ? module->table : nullptr;
}
