// The part of every language library that does not change with the language:
// the resource table with the menu's shape, the accelerator keys, the icon and
// the dialog layouts, filled with the texts of the library's own language
// (kLangTexts, lang/lang_texts.h).
#include "lang/lang_resources.h"
#include "lang/lang_texts.h"
#include "lang/resource_ids.h"

namespace {

template <typename T, unsigned N>
constexpr uint32_t CountOf(const T (&)[N]) {
    return N;
}

// The accelerator keys are the same in every language; the menu's hints name
// them in the language's words.
const LangAccel kMainAccels[] = {
    {"Ctrl+N", ID_FILE_NEW},
    {"Ctrl+O", ID_FILE_OPEN},
    {"Ctrl+S", ID_FILE_SAVE},
    {"Ctrl+L", ID_EDIT_CLEAR},
};

const LangAccelTable kAccelTables[] = {
    {IDR_MAINFRAME, kMainAccels, CountOf(kMainAccels)},
};

// A server box with a green arrow leaving it.
const char* const kMainIcon[] = {
    "16 16 5 1",        "  c None",         ". c #303030",      "x c #A0A0A0",
    "o c #E0E0E0",      "g c #20A020",      "                ", " ..........     ",
    " .oooooooo.     ", " .oxxxxxxo.     ", " .oooooooo.     ", " .oxxxxxxo.   g ",
    " .oooooooo.   gg", " .oxxxxxxo.ggggg", " .oooooooo.   gg", " .oxxxxxxo.   g ",
    " .oooooooo.     ", " .oxxxxxxo.     ", " .oooooooo.     ", " ..........     ",
    "   ......       ", "                ",
};

const LangIcon kIcons[] = {
    {IDR_MAINFRAME, kMainIcon},
};

// Built on the first call, from a table that is constant-initialised and so
// complete before any code of the library runs.
struct CModule {
    const LangTexts& texts = kLangTexts;

    const LangMenuItem mainMenuItems[16] = {
        {0, kLangMenuPopup, 0, texts.menuFile},
        {1, kLangMenuItem, ID_FILE_NEW, texts.menuFileNew},
        {1, kLangMenuItem, ID_FILE_OPEN, texts.menuFileOpen},
        {1, kLangMenuItem, ID_FILE_SAVE, texts.menuFileSave},
        {1, kLangMenuItem, ID_FILE_SAVE_AS, texts.menuFileSaveAs},
        {1, kLangMenuSeparator, 0, nullptr},
        {1, kLangMenuItem, ID_FILE_MRU_FILE1, texts.menuRecentFile},
        {1, kLangMenuSeparator, 0, nullptr},
        {1, kLangMenuItem, ID_APP_EXIT, texts.menuExit},
        {0, kLangMenuPopup, 0, texts.menuEdit},
        {1, kLangMenuItem, ID_EDIT_CLEAR, texts.menuEditClear},
        {0, kLangMenuPopup, 0, texts.menuOptions},
        {1, kLangMenuItem, ID_SETTINGS, texts.menuSettings},
        {1, kLangMenuItem, ID_VIEW_TRANSFERS, texts.menuTransfers},
        {0, kLangMenuPopup, 0, texts.menuHelp},
        {1, kLangMenuItem, ID_APP_ABOUT, texts.menuAbout},
    };
    const LangMenu menus[1] = {
        {IDR_MAINFRAME, mainMenuItems, CountOf(mainMenuItems)},
    };

    // The layouts leave room for the longest language's texts; the dialog
    // tests measure every text against its control.
    const LangControl aboutControls[4] = {
        {IDC_STATIC, kLangControlIcon, "128", 16, 16, 32, 32},
        {IDC_STATIC, kLangControlLabel, texts.aboutTitle, 64, 16, 300, 20},
        {IDC_STATIC, kLangControlLabel, texts.aboutText, 64, 40, 300, 72},
        {IDOK, kLangControlDefPushButton, texts.ok, 284, 124, 80, 28},
    };
    const LangControl settingsControls[9] = {
        {IDC_STATIC, kLangControlLabel, texts.settingsFolderLabel, 12, 12, 536, 20},
        {IDC_SERVE_DIR, kLangControlEdit, "", 12, 36, 412, 26},
        {IDC_BROWSE, kLangControlPushButton, texts.settingsBrowse, 432, 35, 116, 28},
        {IDC_OPTION_CHECK, kLangControlCheckBox, texts.settingsScroll, 12, 76, 536, 22},
        {IDC_TFTP_OPTIONS, kLangControlCheckBox, texts.settingsTftpOptions, 12, 102, 536, 22},
        {IDC_TFTP_UPLOADS, kLangControlCheckBox, texts.settingsTftpUploads, 12, 128, 536, 22},
        {IDC_TFTP_IPV6, kLangControlCheckBox, texts.settingsTftpIpv6, 12, 154, 536, 22},
        {IDOK, kLangControlDefPushButton, texts.ok, 348, 194, 96, 28},
        {IDCANCEL, kLangControlPushButton, texts.cancel, 452, 194, 96, 28},
    };
    const LangDialog dialogs[2] = {
        {IDD_ABOUTBOX, texts.aboutCaption, 380, 164, aboutControls, CountOf(aboutControls)},
        {IDD_SETTINGS, texts.settingsCaption, 560, 234, settingsControls,
         CountOf(settingsControls)},
    };

    const LangResources resources = {
        kLangResourcesVersion, texts.strings, texts.stringCount,     menus,
        CountOf(menus),        kAccelTables,  CountOf(kAccelTables), kIcons,
        CountOf(kIcons),       dialogs,       CountOf(dialogs),
    };
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const LangResources* LanfeedLangResources(void) {
    static const CModule s_module;
    return &s_module.resources;
}
