// The language resource library. Stands in for LoadLibraryA/FreeLibrary on a
// resource-only DLL.
#pragma once

struct LangResources;

// An opaque handle of a loaded language library; null when none is loaded.
using HRESMODULE = struct CResModule*;

// Opens the shared library at `path` (exactly that file: a name without '/',
// and on Windows without '\', is not searched for) and finds its resource
// table. Returns null when the file cannot be opened or is not a language
// library of this program.
// User-interface thread only.
HRESMODULE LoadResLibrary(const char* path);

// Closes a library opened by LoadResLibrary; a null handle does nothing.
// User-interface thread only.
void FreeResLibrary(HRESMODULE module);

// The resource table of a loaded library; null for a null handle.
// User-interface thread only.
const LangResources* GetResTable(HRESMODULE module);
