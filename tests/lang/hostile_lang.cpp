// A language library for tests: the real one's resources, with some of the
// system's strings replaced by formats that do not fit their arguments (and
// one that does, for comparison).
#include <string>
#include <vector>

#include "lang/lang_resources.h"
#include "tests/lang/hostile_strings.h"
#include "tests/support/real_lang_table.h"

extern "C" __attribute__((visibility("default"))) const LangResources* LanfeedLangResources(void) {
    static LangResources s_resources{};
    static std::vector<LangString> s_strings;
    static const LangResources* s_pResult = [] {
        const LangResources* base =
            LoadRealLangTable(reinterpret_cast<void*>(&LanfeedLangResources), "vizize_ze.dll");
        if (!base) {
            return static_cast<const LangResources*>(nullptr);
        }
        s_resources = *base;
        s_strings.assign(base->strings, base->strings + base->stringCount);
        for (LangString& text : s_strings) {
            for (const HostileString& hostile : kHostileStrings) {
                if (text.id == hostile.id) {
                    text.text = hostile.text;
                }
            }
        }
        s_resources.strings = s_strings.data();
        return static_cast<const LangResources*>(&s_resources);
    }();
    return s_pResult;
}
