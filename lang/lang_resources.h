// The data interface between the program and its language resource library.
//
// The library exports one C function, LanfeedLangResources(), returning a
// pointer to a static, read-only LangResources table. Everything in it is plain
// data: the program builds Qt menus, shortcuts, icons and dialogs from it.
// The program itself holds no user-visible text apart from "can't load %s".
#pragma once

#include <cstdint>

extern "C" {

inline constexpr uint32_t kLangResourcesVersion = 1;
inline constexpr const char kLangResourcesSymbol[] = "LanfeedLangResources";

// One entry of the string table: a printf format (or plain text) by number.
struct LangString {
    uint32_t id;
    const char* text;
};

// Menu items in a flat list, in display order. depth 0 entries are the popups of
// the menu bar; depth 1 entries are their items. A separator has kind
// kLangMenuSeparator. The entry with id ID_FILE_MRU_FILE1 stands for the whole
// recent-file list, which the shell fills in at run time.
enum LangMenuKind : uint32_t {
    kLangMenuPopup = 0,
    kLangMenuItem = 1,
    kLangMenuSeparator = 2,
};
struct LangMenuItem {
    uint32_t depth;
    uint32_t kind;
    uint32_t id;       // command identifier; 0 for popups and separators
    const char* text;  // '&' marks the mnemonic; "\t" separates the shortcut hint
};
struct LangMenu {
    uint32_t id;
    const LangMenuItem* items;
    uint32_t count;
};

// An accelerator: a key sequence in Qt's portable text form ("Ctrl+N", "Del").
struct LangAccel {
    const char* keys;
    uint32_t id;
};
struct LangAccelTable {
    uint32_t id;
    const LangAccel* accels;
    uint32_t count;
};

// An icon as XPM text lines.
struct LangIcon {
    uint32_t id;
    const char* const* xpm;
};

// Dialog templates. Coordinates and sizes are in pixels.
enum LangControlKind : uint32_t {
    kLangControlLabel = 0,
    kLangControlEdit = 1,
    kLangControlPushButton = 2,
    kLangControlDefPushButton = 3,
    kLangControlCheckBox = 4,
    kLangControlGroupBox = 5,
    kLangControlIcon = 6,  // shows the icon whose id is in `text` as a decimal number
};
struct LangControl {
    uint32_t id;  // 0xFFFF for static controls nobody addresses
    uint32_t kind;
    const char* text;
    int32_t x, y, cx, cy;
};
struct LangDialog {
    uint32_t id;
    const char* caption;
    int32_t cx, cy;
    const LangControl* controls;
    uint32_t count;
};

struct LangResources {
    uint32_t version;  // kLangResourcesVersion
    const LangString* strings;
    uint32_t stringCount;
    const LangMenu* menus;
    uint32_t menuCount;
    const LangAccelTable* accelTables;
    uint32_t accelTableCount;
    const LangIcon* icons;
    uint32_t iconCount;
    const LangDialog* dialogs;
    uint32_t dialogCount;
};

// The one entry point of a language library.
typedef const LangResources* (*LangResourcesFn)(void);
}
