#include "platform/res_library.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "lang/lang_resources.h"
#include "lang/resource_ids.h"
#include "platform/thread_check.h"

// A language library on Windows is a resource-only DLL, mapped as data. Its
// strings are read out of its RT_STRING blocks once, into the string table of
// a LangResources that this module owns; menus, accelerators, icons and
// dialogs stay in the library, where a Win32 back end takes them through
// GetResModuleHandle.
struct CResModule {
    HMODULE library = nullptr;
    std::vector<std::pair<uint32_t, std::string>> texts;  // by id, each id once
    std::vector<LangString> strings;                      // points into `texts`
    LangResources table{};
};

namespace {

// Strings live in blocks of 16: block n holds ids (n - 1) * 16 to n * 16 - 1,
// each a 16-bit length and that many UTF-16 units, 0 for an id not there.
constexpr uint32_t kStringsPerBlock = 16;

// `units` UTF-16 units in the system's narrow code page (CP_ACP), as every
// other text of the Windows build is; what the code page lacks becomes its
// default character.
std::string NarrowText(const WCHAR* text, int units) {
    if (units <= 0) {
        return std::string();
    }
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return std::string();
    }
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, units, narrow.data(), bytes, nullptr, nullptr);
    return narrow;
}

// Appends the strings of one RT_STRING block. A block that ends before its 16
// entries do (a damaged library) gives the strings that lie wholly inside it.
void ReadStringBlock(HMODULE library, LPCSTR name,
                     std::vector<std::pair<uint32_t, std::string>>& texts) {
    if (!IS_INTRESOURCE(name)) {
        return;  // blocks are numbered; a named one is no string block
    }
    const uint32_t block = static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(name));
    HRSRC found = FindResourceA(library, name, RT_STRING);
    HGLOBAL loaded = found ? LoadResource(library, found) : nullptr;
    const auto* units = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (!units || block == 0) {
        return;
    }
    const size_t total = SizeofResource(library, found) / sizeof(WCHAR);
    size_t at = 0;
    for (uint32_t index = 0; index < kStringsPerBlock && at < total; ++index) {
        const size_t length = static_cast<uint16_t>(units[at++]);
        if (length > total - at) {
            return;
        }
        if (length > 0) {
            texts.emplace_back((block - 1) * kStringsPerBlock + index,
                               NarrowText(units + at, static_cast<int>(length)));
        }
        at += length;
    }
}

BOOL CALLBACK CollectStringBlock(HMODULE library, LPCSTR, LPSTR name, LONG_PTR context) {
    ReadStringBlock(library, name,
                    *reinterpret_cast<std::vector<std::pair<uint32_t, std::string>>*>(context));
    return TRUE;
}

// Every string of the library, ordered by id, each id once.
void ReadStrings(CResModule& module) {
    EnumResourceNamesA(module.library, RT_STRING, CollectStringBlock,
                       reinterpret_cast<LONG_PTR>(&module.texts));
    std::stable_sort(module.texts.begin(), module.texts.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    module.texts.erase(std::unique(module.texts.begin(), module.texts.end(),
                                   [](const auto& a, const auto& b) { return a.first == b.first; }),
                       module.texts.end());
    module.strings.reserve(module.texts.size());
    for (const auto& [id, text] : module.texts) {
        module.strings.push_back(LangString{id, text.c_str()});
    }
    module.table.version = kLangResourcesVersion;
    module.table.strings = module.strings.data();
    module.table.stringCount = static_cast<uint32_t>(module.strings.size());
}

bool HasString(const CResModule& module, uint32_t id) {
    return std::any_of(module.texts.begin(), module.texts.end(),
                       [id](const auto& entry) { return entry.first == id; });
}

}  // namespace

HRESMODULE LoadResLibrary(const char* path) {
    AssertUiThread();
    // LoadLibrary searches the program's folder, the system's and the PATH
    // for a name without a separator, and a relative path along the search
    // path too; the program only ever means the file it names, so that is
    // made a full path first.
    if (!path || !*path || !std::strpbrk(path, "/\\")) {
        return nullptr;
    }
    char fullPath[MAX_PATH];
    DWORD length = GetFullPathNameA(path, sizeof fullPath, fullPath, nullptr);
    if (length == 0 || length >= sizeof fullPath) {
        return nullptr;
    }
    // No box from the system about a file that is no library: a failed load
    // is a null handle, nothing more. Mapped as data, nothing of the library
    // runs and nothing it would import is loaded.
    DWORD oldMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &oldMode);
    HMODULE library = LoadLibraryExA(fullPath, nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    SetThreadErrorMode(oldMode, nullptr);
    if (!library) {
        return nullptr;
    }
    auto* module = new (std::nothrow) CResModule;
    if (!module) {
        FreeLibrary(library);
        return nullptr;
    }
    module->library = library;
    // A language library of this program has the main menu (no main window
    // without it) and the folder picker's title, the first of the system's
    // own strings; any other DLL is refused.
    const bool hasMenu = FindResourceA(library, MAKEINTRESOURCEA(IDR_MAINFRAME), RT_MENU);
    if (hasMenu) {
        ReadStrings(*module);
    }
    if (!hasMenu || !HasString(*module, IDS_BROWSE_TITLE)) {
        FreeResLibrary(module);
        return nullptr;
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
    return module ? &module->table : nullptr;
}

void* GetResModuleHandle(HRESMODULE module) {
    return module ? module->library : nullptr;
}

bool ResLibraryHasMenu(HRESMODULE module, unsigned int id) {
    return module && FindResourceA(module->library, MAKEINTRESOURCEA(id), RT_MENU) != nullptr;
}
