#include "platform/res_strings.h"

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "lang/lang_resources.h"
#include "lang/string_catalogue.h"
#include "platform/format_check.h"
#include "platform/thread_check.h"

namespace {

using StringTable = std::unordered_map<uint32_t, std::string>;

// Published once filled and never freed: readers on other threads may hold
// pointers into it until the process ends.
std::atomic<const StringTable*> g_pStrings{nullptr};
// Tables replaced by a newer one, kept for those readers. User-interface
// thread only.
std::vector<std::unique_ptr<const StringTable>> g_retiredStrings;

}  // namespace

void SetResStrings(const LangResources* table) {
    AssertUiThread();
    auto* strings = new StringTable;
    if (table && table->strings) {
        for (uint32_t i = 0; i < table->stringCount; ++i) {
            const LangString& entry = table->strings[i];
            if (!entry.text) {
                continue;
            }
            // A system string whose conversions do not fit the arguments the
            // program passes with it counts as missing: it loads as "".
            const char* args = FindStringArguments(entry.id);
            if (args && !FormatFitsArguments(entry.text, args)) {
                strings->emplace(entry.id, std::string());
                continue;
            }
            strings->emplace(entry.id, entry.text);  // the first entry of an id counts
        }
    }
    // An earlier table is kept alive for readers that still hold its texts.
    const StringTable* earlier = g_pStrings.exchange(strings, std::memory_order_acq_rel);
    if (earlier) {
        g_retiredStrings.emplace_back(earlier);
    }
}

namespace {

const char* LibraryText(uint32_t id) {
    const StringTable* strings = g_pStrings.load(std::memory_order_acquire);
    if (!strings) {
        return "";
    }
    auto found = strings->find(id);
    return found == strings->end() ? "" : found->second.c_str();
}

}  // namespace

const char* LoadResString(uint32_t id) {
    const char* text = LibraryText(id);
    if (text[0] != '\0') {
        return text;
    }
    const char* english = FindEnglishText(id);
    return english ? english : "";
}
