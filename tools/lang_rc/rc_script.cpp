/*
 * Turns a language library's table into the text of a Windows resource script: a fixed header,
 * then menus, accelerator tables, icons, dialogs and one string table, in that order.
 * WriteRcScript hands each entry to an Append helper that adds to one growing string. The first
 * helper to fail leaves its reason in `error`, and the whole write stops there. Every text goes
 * through QuoteRcText, and pixel geometry is turned into dialog units by the two rounding helpers
 * at the end.
 */
#include "tools/lang_rc/rc_script.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "lang/lang_resources.h"
#include "tools/lang_rc/rc_text.h"

namespace {

// Appends `text` quoted, or records which text could not be.
bool AppendQuoted(std::string& out, const char* text, std::string& error) {
    std::string quoted;
    // A null text is quoted as the empty string.
    if (!QuoteRcText(text ? text : "", quoted)) {
        error = std::string("a control character the script cannot carry in: ") + text;
        return false;
    }
    out += quoted;
    return true;
}

std::string Number(long value) {
    return std::to_string(value);
}

// A key name in Qt's portable text form ("N", "Del", "F5") as the key of an
// ACCELERATORS line with VIRTKEY: a quoted capital letter or digit, or a
// VK_ name.
bool VirtualKey(std::string_view key, std::string& out) {
    // A single letter or digit is upper-cased, since VIRTKEY letters are given by their capital:
    // "n" becomes "\"N\"".
    if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) {
        out = std::string("\"") + static_cast<char>(std::toupper(key[0])) + "\"";
        return true;
    }
    // Exact, case-sensitive matches only; several names lead to one key, as "Esc" and "Escape"
    // both give VK_ESCAPE.
    static const struct {
        const char* qt;
        const char* vk;
    } kNamed[] = {
        {"Del", "VK_DELETE"},    {"Delete", "VK_DELETE"},  {"Ins", "VK_INSERT"},
        {"Insert", "VK_INSERT"}, {"Esc", "VK_ESCAPE"},     {"Escape", "VK_ESCAPE"},
        {"Return", "VK_RETURN"}, {"Enter", "VK_RETURN"},   {"Tab", "VK_TAB"},
        {"Space", "VK_SPACE"},   {"Backspace", "VK_BACK"}, {"Home", "VK_HOME"},
        {"End", "VK_END"},       {"PgUp", "VK_PRIOR"},     {"PgDown", "VK_NEXT"},
        {"Left", "VK_LEFT"},     {"Right", "VK_RIGHT"},    {"Up", "VK_UP"},
        {"Down", "VK_DOWN"},
    };
    for (const auto& named : kNamed) {
        if (key == named.qt) {
            out = named.vk;
            return true;
        }
    }
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        int number = std::atoi(std::string(key.substr(1)).c_str());
        // Rejects anything that is not the plain decimal 1 to 24: "F05" gives 5, but "5" differs
        // from "05"; "F0" and "F25" are out of range.
        if (number >= 1 && number <= 24 && Number(number) == key.substr(1)) {
            out = "VK_F" + Number(number);
            return true;
        }
    }
    return false;
}

// "Ctrl+Shift+N" as `"N", id, VIRTKEY, SHIFT, CONTROL`.
bool AppendAccelerator(std::string& out, const LangAccel& accel, std::string& error) {
    // A null keys string is taken as empty, which VirtualKey then rejects.
    std::string_view keys = accel.keys ? accel.keys : "";
    std::string flags;
    // Splits off one leading modifier per pass, keeping the flags in the order written:
    // "Ctrl+Shift+N" gives flags ", CONTROL, SHIFT" and leaves key "N".
    for (;;) {
        size_t plus = keys.find('+');
        if (plus == std::string_view::npos || plus + 1 == keys.size()) {
            break;  // the last part is the key ("Ctrl++" ends in the key '+')
        }
        std::string_view modifier = keys.substr(0, plus);
        if (modifier == "Ctrl") {
            flags += ", CONTROL";
        } else if (modifier == "Shift") {
            flags += ", SHIFT";
        } else if (modifier == "Alt") {
            flags += ", ALT";
        } else {
            error = "accelerator modifier not known: " + std::string(accel.keys);
            return false;
        }
        keys.remove_prefix(plus + 1);
    }
    std::string key;
    if (!VirtualKey(keys, key)) {
        error = "accelerator key not known: " + std::string(accel.keys ? accel.keys : "");
        return false;
    }
    out += "    " + key + ", " + Number(accel.id) + ", VIRTKEY" + flags + "\n";
    return true;
}

bool AppendMenu(std::string& out, const LangMenu& menu, std::string& error) {
    out += Number(menu.id) + " MENU\nBEGIN\n";
    // The invariant is that open equals the number of POPUP blocks now open, so an item's depth
    // may be at most open, and at most one level deeper than the popup just opened.
    uint32_t open = 0;  // blocks opened by popups, beyond the menu's own
    for (uint32_t i = 0; i < menu.count; ++i) {
        const LangMenuItem& item = menu.items[i];
        if (item.depth > open) {
            error = "menu item deeper than the popup it belongs to: " +
                    std::string(item.text ? item.text : "(separator)");
            return false;
        }
        // When the depth falls, popups are closed innermost first. A popup at depth d is indented
        // 4*(d+1) and leaves open at d+1, so each END lines up with its BEGIN.
        for (; open > item.depth; --open) {
            out += std::string(4 * open, ' ') + "END\n";
        }
        const std::string indent(4 * (item.depth + 1), ' ');
        if (item.kind == kLangMenuSeparator) {
            out += indent + "MENUITEM SEPARATOR\n";
        } else if (item.kind == kLangMenuPopup) {
            out += indent + "POPUP ";
            if (!AppendQuoted(out, item.text, error)) {
                return false;
            }
            out += "\n" + indent + "BEGIN\n";
            ++open;
        } else {
            out += indent + "MENUITEM ";
            if (!AppendQuoted(out, item.text, error)) {
                return false;
            }
            out += ", " + Number(item.id) + "\n";
        }
    }
    // Closes the popups still open after the last item, before the menu's own END.
    for (; open > 0; --open) {
        out += std::string(4 * open, ' ') + "END\n";
    }
    out += "END\n\n";
    return true;
}

// x, y, width, height in dialog units.
std::string Rectangle(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    return Number(PixelsToDialogUnitsX(x)) + ", " + Number(PixelsToDialogUnitsY(y)) + ", " +
           Number(PixelsToDialogUnitsX(cx)) + ", " + Number(PixelsToDialogUnitsY(cy));
}

bool AppendControl(std::string& out, const LangControl& control, std::string& error) {
    const std::string place =
        ", " + Number(control.id) + ", " + Rectangle(control.x, control.y, control.cx, control.cy);
    std::string text;
    // Edit controls carry no text, and an icon's text is its number, written unquoted below; every
    // other kind has its caption quoted here.
    if (control.kind != kLangControlEdit && control.kind != kLangControlIcon &&
        !AppendQuoted(text, control.text, error)) {
        return false;
    }
    switch (control.kind) {
        case kLangControlLabel:
            out += "    LTEXT " + text + place + "\n";
            return true;
        case kLangControlEdit:
            out += "    EDITTEXT " + Number(control.id) + ", " +
                   Rectangle(control.x, control.y, control.cx, control.cy) + ", ES_AUTOHSCROLL\n";
            return true;
        case kLangControlPushButton:
            out += "    PUSHBUTTON " + text + place + "\n";
            return true;
        case kLangControlDefPushButton:
            out += "    DEFPUSHBUTTON " + text + place + "\n";
            return true;
        case kLangControlCheckBox:
            out += "    AUTOCHECKBOX " + text + place + "\n";
            return true;
        case kLangControlGroupBox:
            out += "    GROUPBOX " + text + place + "\n";
            return true;
        case kLangControlIcon: {
            // The icon's id as the table names it, a decimal number.
            const char* id = control.text ? control.text : "";
            // The id must be non-empty and all digits: "101" passes, while "" or "IDI_APP" fails.
            if (!*id || std::strspn(id, "0123456789") != std::strlen(id)) {
                error = std::string("icon control names no icon number: ") + id;
                return false;
            }
            out += std::string("    ICON ") + id + place + "\n";
            return true;
        }
    }
    // Reached for a kind that no case above handles.
    error = "control kind not known: " + Number(control.kind);
    return false;
}

bool AppendDialog(std::string& out, const LangDialog& dialog, std::string& error) {
    out += Number(dialog.id) + " DIALOGEX 0, 0, " + Number(PixelsToDialogUnitsX(dialog.cx)) + ", " +
           Number(PixelsToDialogUnitsY(dialog.cy)) + "\n";
    out += "STYLE DS_SHELLFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU\n";
    out += "CAPTION ";
    if (!AppendQuoted(out, dialog.caption, error)) {
        return false;
    }
    // Dialog units are measured against the dialog's font, which this line sets the same for every
    // dialog.
    out += "\nFONT 8, \"MS Shell Dlg\", 400, 0, 1\nBEGIN\n";
    for (uint32_t i = 0; i < dialog.count; ++i) {
        if (!AppendControl(out, dialog.controls[i], error)) {
            return false;
        }
    }
    out += "END\n\n";
    return true;
}

}  // namespace

int PixelsToDialogUnitsX(int pixels) {
    // Rounds 2p/3 to the nearest whole number, and division truncates toward zero, so negatives
    // mirror positives: 10 px gives 21/3 = 7, and -10 px gives -7.
    return (pixels * 2 + (pixels >= 0 ? 1 : -1)) / 3;  // pixels / 1.5, rounded
}

int PixelsToDialogUnitsY(int pixels) {
    // Adding 13, half of 26, rounds to nearest: 20 px gives 333/26 = 12 (20/1.625 = 12.3), and 13
    // px gives 221/26 = 8.
    return (pixels * 16 + (pixels >= 0 ? 13 : -13)) / 26;  // pixels / 1.625, rounded
}

bool WriteRcScript(const LangResources& table, const std::string& iconFile, std::string& script,
                   std::string& error) {
    std::string out =
        "// Made at build time from the language library's table (lang/); edits here are\n"
        "// lost with the next build.\n"
        "#pragma code_page(65001)\n"
        "#include <windows.h>\n\n";
    for (uint32_t i = 0; i < table.menuCount; ++i) {
        if (!AppendMenu(out, table.menus[i], error)) {
            return false;
        }
    }
    for (uint32_t i = 0; i < table.accelTableCount; ++i) {
        const LangAccelTable& accels = table.accelTables[i];
        out += Number(accels.id) + " ACCELERATORS\nBEGIN\n";
        for (uint32_t k = 0; k < accels.count; ++k) {
            if (!AppendAccelerator(out, accels.accels[k], error)) {
                return false;
            }
        }
        out += "END\n\n";
    }
    for (uint32_t i = 0; i < table.iconCount; ++i) {
        // Only the first "%u" in the icon file name is replaced by the icon's id: "icon_%u.ico"
        // with id 101 becomes "icon_101.ico". Without it, every icon names the same file.
        std::string file = iconFile;
        size_t mark = file.find("%u");
        if (mark != std::string::npos) {
            file.replace(mark, 2, Number(table.icons[i].id));
        }
        out += Number(table.icons[i].id) + " ICON ";
        if (!AppendQuoted(out, file.c_str(), error)) {
            return false;
        }
        out += "\n\n";
    }
    for (uint32_t i = 0; i < table.dialogCount; ++i) {
        if (!AppendDialog(out, table.dialogs[i], error)) {
            return false;
        }
    }
    out += "STRINGTABLE\nBEGIN\n";
    for (uint32_t i = 0; i < table.stringCount; ++i) {
        const LangString& entry = table.strings[i];
        // A string with no text gets no line at all.
        if (!entry.text) {
            continue;
        }
        out += "    " + Number(entry.id) + ", ";
        if (!AppendQuoted(out, entry.text, error)) {
            return false;
        }
        out += "\n";
    }
    out += "END\n";
    // `script` is assigned only here, so after any failure the caller's string is left as it was.
    script = std::move(out);
    return true;
}
