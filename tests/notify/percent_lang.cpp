// A language library for tests: the real one's resources, with the text of
// string 57685 replaced by one whose formatted line holds a '%' directive.
#include <string>
#include <vector>

#include "lang/lang_resources.h"
#include "lang/resource_ids.h"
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
        for (LangString& entryText : s_strings) {
            if (entryText.id == IDS_NOTIFY_TYPE1) {
                entryText.text = "%s: 50%%d done";
            }
        }
        s_resources.strings = s_strings.data();
        return static_cast<const LangResources*>(&s_resources);
    }();
    return s_pResult;
}
