#include "tests/support/lang_strings.h"

#include <dlfcn.h>

#include "lang/lang_resources.h"

namespace {

const LangResources* Library() {
    static const LangResources* resources = [] {
        void* handle = dlopen(LANFEED_BIN_DIR "/vizize_ze.dll", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            return static_cast<const LangResources*>(nullptr);
        }
        auto entry = reinterpret_cast<LangResourcesFn>(dlsym(handle, kLangResourcesSymbol));
        return entry ? entry() : nullptr;
    }();
    return resources;
}

}  // namespace

std::optional<std::string> LibraryString(uint32_t id) {
    const LangResources* resources = Library();
    if (!resources) {
        return std::nullopt;
    }
    for (uint32_t i = 0; i < resources->stringCount; ++i) {
        if (resources->strings[i].id == id && resources->strings[i].text) {
            return std::string(resources->strings[i].text);
        }
    }
    return std::nullopt;
}
