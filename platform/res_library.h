// The language resource library. Stands in for LoadLibraryA/FreeLibrary on a
// resource-only DLL. On Linux the library is a shared library that exports its
// resources as one table; on Windows it is a resource-only DLL, loaded as data.
#pragma once

struct LangResources;

// An opaque handle of a loaded language library; null when none is loaded.
using HRESMODULE = struct CResModule*;

// Opens the shared library at `path` (exactly that file: a name without '/',
// and on Windows without '\', is not searched for) and finds its resource
// table. Returns null when the file cannot be opened or is not a language
// library of this program (on Windows: one without menu 128 or string 57666).
// User-interface thread only.
HRESMODULE LoadResLibrary(const char* path);

// Closes a library opened by LoadResLibrary; a null handle does nothing.
// User-interface thread only.
void FreeResLibrary(HRESMODULE module);

// The resource table of a loaded library; null for a null handle. On Windows
// it holds the library's strings only (in the system's narrow code page);
// menus, accelerators, icons and dialogs are the library's own resources,
// reached through GetResModuleHandle.
// User-interface thread only.
const LangResources* GetResTable(HRESMODULE module);

// The system's handle of a loaded library, for the window system's own calls
// on its resources: the HMODULE on Windows (FindResource, LoadMenu,
// DialogBoxParam ...), the dlopen handle elsewhere. Null for a null handle.
// User-interface thread only.
void* GetResModuleHandle(HRESMODULE module);

// Whether the loaded library holds menu `id`; false for a null handle.
// User-interface thread only.
bool ResLibraryHasMenu(HRESMODULE module, unsigned int id);
