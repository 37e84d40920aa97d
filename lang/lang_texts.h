// The texts of one language: everything a language library shows that a
// translator changes. lang_module.cpp builds the library's resources (menu,
// accelerators, icon, dialog templates) around one such table; each language
// library links that one module with the table of its own language
// (texts_en.cpp, texts_de.cpp ...).
#pragma once

#include <cstdint>

#include "lang/lang_resources.h"

struct LangTexts {
    // The string table by number: the document string, the framework's texts
    // and the system's printf formats (lang/string_catalogue.h says which
    // arguments each format takes).
    const LangString* strings;
    uint32_t stringCount;

    // Menu 128. '&' marks the mnemonic; "\t" starts the shortcut hint, which
    // names the keys of the accelerator table in the language's words.
    const char* menuFile;
    const char* menuFileNew;
    const char* menuFileOpen;
    const char* menuFileSave;
    const char* menuFileSaveAs;
    const char* menuRecentFile;
    const char* menuExit;
    const char* menuEdit;
    const char* menuEditClear;
    const char* menuOptions;
    const char* menuSettings;
    const char* menuTransfers;  // the same text as string IDS_TRANSFERS_ITEM
    const char* menuHelp;
    const char* menuAbout;

    // Dialog 100, About.
    const char* aboutCaption;
    const char* aboutTitle;
    const char* aboutText;

    // Dialog 130, settings.
    const char* settingsCaption;
    const char* settingsFolderLabel;
    const char* settingsBrowse;
    const char* settingsScroll;
    const char* settingsTftpOptions;
    const char* settingsTftpUploads;
    const char* settingsTftpIpv6;

    // Buttons of both dialogs.
    const char* ok;
    const char* cancel;

    // Strings whose text differs on Windows, by number: advice that names a
    // Linux tool, a file filter in Windows' notation. The Windows library
    // carries these in place of the same numbers above; the arguments stay
    // the same.
    const LangString* windowsStrings;
    uint32_t windowsStringCount;
};

// The table of the language this library is built for; defined by exactly one
// texts_*.cpp per library.
extern const LangTexts kLangTexts;
