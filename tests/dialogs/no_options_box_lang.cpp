// A language library for tests: the real one's resources, with check boxes
// 1003 (TFTP options) and 1004 (uploads) taken out of the settings dialog, as
// in a library made before those boxes existed.
#include <string>
#include <vector>

#include "lang/lang_resources.h"
#include "lang/resource_ids.h"
#include "tests/support/real_lang_table.h"

extern "C" __attribute__((visibility("default"))) const LangResources* LanfeedLangResources(void) {
    static LangResources s_resources{};
    static std::vector<LangDialog> s_dialogs;
    static std::vector<LangControl> s_settingsControls;
    static const LangResources* s_pResult = [] {
        const LangResources* base = LoadRealLangTable(
            reinterpret_cast<void*>(&LanfeedLangResources), "../bin/vizize_ze.dll");
        if (!base) {
            return static_cast<const LangResources*>(nullptr);
        }
        s_resources = *base;
        s_dialogs.assign(base->dialogs, base->dialogs + base->dialogCount);
        for (LangDialog& dialog : s_dialogs) {
            if (dialog.id != IDD_SETTINGS) {
                continue;
            }
            for (const LangControl& control :
                 std::vector<LangControl>(dialog.controls, dialog.controls + dialog.count)) {
                if (control.id != IDC_TFTP_OPTIONS && control.id != IDC_TFTP_UPLOADS) {
                    s_settingsControls.push_back(control);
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
