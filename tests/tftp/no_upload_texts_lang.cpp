// A language library for tests, as one made before uploads existed: the real
// English library's resources (vizize_ze.dll beside it) without strings 57700
// to 57709 and without check box 1004 in the settings dialog.
#include <vector>

#include "lang/lang_resources.h"
#include "lang/resource_ids.h"
#include "tests/support/real_lang_table.h"

// Every local is static so that the pointers handed out into s_strings, s_dialogs and
// s_settingsControls stay valid while the library is loaded. The lambda runs once, on the first
// call, and later calls return its kept result.
extern "C" __attribute__((visibility("default"))) const LangResources* LanfeedLangResources(void) {
    static LangResources s_resources{};
    static std::vector<LangString> s_strings;
    static std::vector<LangDialog> s_dialogs;
    static std::vector<LangControl> s_settingsControls;
    static const LangResources* s_pResult = [] {
        const LangResources* base =
            LoadRealLangTable(reinterpret_cast<void*>(&LanfeedLangResources), "vizize_ze.dll");
        // The null result is kept too, so without the real table every call returns null.
        if (!base) {
            return static_cast<const LangResources*>(nullptr);
        }
        s_resources = *base;
        // Keeps a string only when its id lies outside the closed range IDS_UPLOAD_REQUEST to
        // IDS_UPLOAD_SEND_FAILED, so both ends of the range are dropped.
        for (uint32_t i = 0; i < base->stringCount; ++i) {
            if (base->strings[i].id < IDS_UPLOAD_REQUEST ||
                base->strings[i].id > IDS_UPLOAD_SEND_FAILED) {
                s_strings.push_back(base->strings[i]);
            }
        }
        // The copy of *base still points at the real strings; the pointer and the count must both
        // follow the filtered vector.
        s_resources.strings = s_strings.data();
        s_resources.stringCount = static_cast<uint32_t>(s_strings.size());
        s_dialogs.assign(base->dialogs, base->dialogs + base->dialogCount);
        for (LangDialog& dialog : s_dialogs) {
            if (dialog.id != IDD_SETTINGS) {
                continue;
            }
            // Only the settings dialog gets a new control array; every other dialog in the copy
            // keeps pointing into the real table.
            for (uint32_t i = 0; i < dialog.count; ++i) {
                if (dialog.controls[i].id != IDC_TFTP_UPLOADS) {
                    s_settingsControls.push_back(dialog.controls[i]);
                }
            }
            dialog.controls = s_settingsControls.data();
            dialog.count = static_cast<uint32_t>(s_settingsControls.size());
        }
        s_resources.dialogs = s_dialogs.data();
        return static_cast<const LangResources*>(&s_resources);
    }();
    return s_pResult;
}
