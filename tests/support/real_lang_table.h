// For language libraries made by tests: the real library's resources, which
// such a library copies and then changes in a few places.
#pragma once

#include <dlfcn.h>

#include <string>

#include "lang/lang_resources.h"

// Opens `relativePath` (seen from the folder of the library that holds
// `anyAddressInCaller`) and returns its resource table, or null. The real
// library stays loaded for the rest of the process.
inline const LangResources* LoadRealLangTable(void* anyAddressInCaller, const char* relativePath) {
    Dl_info self{};
    if (!dladdr(anyAddressInCaller, &self) || !self.dli_fname) {
        return nullptr;
    }
    std::string directory(self.dli_fname);
    directory.erase(directory.rfind('/') + 1);
    void* real = dlopen((directory + relativePath).c_str(), RTLD_NOW | RTLD_LOCAL);
    auto entry =
        real ? reinterpret_cast<LangResourcesFn>(dlsym(real, kLangResourcesSymbol)) : nullptr;
    return entry ? entry() : nullptr;
}
