/*
 * Looks up texts in the language libraries by loading a library from the program's build
 * directory, calling its exported entry for its resource table and scanning that table for an id,
 * with loaded tables cached by file name under a mutex.
 */
#include "tests/support/lang_strings.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "lang/lang_resources.h"

namespace {

// Each library is opened once and stays open for the rest of the process.
const LangResources* Library(const std::string& name) {
    static std::mutex s_mutex;
    static std::map<std::string, const LangResources*> s_opened;
    std::lock_guard<std::mutex> lock(s_mutex);
    auto found = s_opened.find(name);
    if (found != s_opened.end()) {
        return found->second;
    }
    const LangResources* resources = nullptr;
    // RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails here
    // rather than later.
    void* handle = dlopen((std::string(LANFEED_BIN_DIR "/") + name).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) {
        auto entry = reinterpret_cast<LangResourcesFn>(dlsym(handle, kLangResourcesSymbol));
        resources = entry ? entry() : nullptr;
    }
    // A failed load is cached as null too, so later lookups under that name give nothing without
    // trying again.
    s_opened[name] = resources;
    return resources;
}

}  // namespace

std::optional<std::string> LibraryString(uint32_t id, const char* library) {
    const LangResources* resources = Library(library);
    if (!resources) {
        return std::nullopt;
    }
    // Linear search: the first entry with this id and a non-null text wins.
    for (uint32_t i = 0; i < resources->stringCount; ++i) {
        if (resources->strings[i].id == id && resources->strings[i].text) {
            return std::string(resources->strings[i].text);
        }
    }
    return std::nullopt;
}
