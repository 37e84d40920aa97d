// The resource-only language libraries of the Windows build, loaded as the
// program loads them: their strings, menu, accelerators, icon and dialogs
// read back equal to the tables the Linux libraries are built from; DLLs that
// are no language library refused; an old library's missing strings filled
// in with the catalogue's English texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "lang/lang_resources.h"
#include "lang/resource_ids.h"
#include "platform/res_library.h"
#include "platform/res_strings.h"
#include "tests/platform/linux_lang_tables.h"
#include "tools/lang_rc/windows_strings.h"

namespace {

// A UTF-8 text of the tables as the Windows build holds it: in the system's
// narrow code page.
std::string InCodePage(const char* utf8) {
    // Called first with no output buffer, so the result is the count of UTF-16 units including the
    // terminator; MB_ERR_INVALID_CHARS makes malformed UTF-8 yield 0, which the next check
    // reports.
    int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
    EXPECT_GT(units, 0) << "not UTF-8: " << utf8;
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), units);
    // Sized again by a measuring call; characters that the ANSI code page lacks are replaced by
    // its default character.
    int bytes = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, narrow.data(), bytes, nullptr, nullptr);
    // The converted length counts the terminating null; trimming at the first null leaves only the
    // text, so it compares equal to the library's C strings.
    narrow.resize(std::strlen(narrow.c_str()));
    return narrow;
}

// Linear search of the table's strings by id; the first match wins, and an absent id yields
// nullptr, which callers assert against.
const char* TextOf(const LangResources& table, uint32_t id) {
    for (uint32_t i = 0; i < table.stringCount; ++i) {
        if (table.strings[i].id == id) {
            return table.strings[i].text;
        }
    }
    return nullptr;
}

// The bytes of resource `id` of `type`, or an empty view.
std::string_view ResourceBytes(HMODULE library, LPCSTR type, UINT id) {
    // Each step runs only if the previous one succeeded, so a missing resource of any kind ends in
    // the empty view.
    HRSRC found = FindResourceA(library, MAKEINTRESOURCEA(id), type);
    HGLOBAL loaded = found ? LoadResource(library, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) {
        return {};
    }
    // The view points into the loaded module's image, so it stays valid only while the library is
    // loaded; the fixture frees it in TearDown, after the test body.
    return {static_cast<const char*>(bytes), SizeofResource(library, found)};
}

// One menu entry as the flat table lists it.
struct MenuEntry {
    // depth counts popup nesting from 0 for the menu bar; kind uses the table's separator, popup
    // and item constants; id is 0 except for command items.
    uint32_t depth, kind, id;
    std::string text;
    // The defaulted comparison checks all four fields, so an entry matches only with the same
    // place, kind, command and text.
    bool operator==(const MenuEntry&) const = default;
};

// Walks the menu depth first and writes each popup before its contents, which is the order the
// flat Linux table lists them in.
void FlattenMenu(HMENU menu, uint32_t depth, std::vector<MenuEntry>& entries) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[256] = "";
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
        info.dwTypeData = text;
        // cch is the buffer size in characters, so a longer text would be cut to 255 characters
        // plus the terminator.
        info.cch = sizeof text;
        // A failing ASSERT here returns only from this helper; the caller sees the failure but
        // keeps the partial list.
        ASSERT_TRUE(GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info));
        // Separators are tested before the submenu handle, and they are stored with empty text to
        // match the table entries whose text is null.
        if (info.fType & MFT_SEPARATOR) {
            entries.push_back({depth, kLangMenuSeparator, 0, ""});
        } else if (info.hSubMenu) {
            entries.push_back({depth, kLangMenuPopup, 0, text});
            FlattenMenu(info.hSubMenu, depth + 1, entries);
        } else {
            entries.push_back({depth, kLangMenuItem, info.wID, text});
        }
    }
}

// A control of a DIALOGEX template: its id and its text (an ordinal as its
// decimal number).
struct DialogControl {
    uint32_t id;
    std::string text;
    bool operator==(const DialogControl&) const = default;
};

// Reads an ordinal-or-string field at `at` and moves past it.
std::string ReadSzOrOrd(const WORD*& at) {
    // 0xFFFF marks an ordinal: the next word is the number, so the field takes two words; for
    // example, FFFF 0082 gives "130".
    if (*at == 0xFFFF) {
        std::string ordinal = std::to_string(at[1]);
        at += 2;
        return ordinal;
    }
    // Otherwise the field is a null-terminated UTF-16 string stored in place; an empty field is a
    // single zero word and gives "".
    const auto* text = reinterpret_cast<const wchar_t*>(at);
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), bytes, nullptr, nullptr);
    narrow.resize(std::strlen(narrow.c_str()));
    // Advance past the characters and the terminating zero word.
    at += wcslen(text) + 1;
    return narrow;
}

// Items of a dialog template start on 4-byte boundaries counted from the template's start; for
// example, offset 26 becomes 28, and 28 stays 28.
const WORD* AlignToDword(const WORD* at, const char* base) {
    size_t offset = reinterpret_cast<const char*>(at) - base;
    return reinterpret_cast<const WORD*>(base + ((offset + 3) & ~size_t{3}));
}

// The caption and controls of a DIALOGEX template with a font.
void ReadDialog(std::string_view bytes, std::string& caption,
                std::vector<DialogControl>& controls) {
    // 26 bytes is the fixed DIALOGEX header: version, signature, help id, extended style, style,
    // item count and the four position words.
    ASSERT_GE(bytes.size(), 26u);
    const char* base = bytes.data();
    const auto* at = reinterpret_cast<const WORD*>(base);
    ASSERT_EQ(at[0], 1) << "dlgVer";
    ASSERT_EQ(at[1], 0xFFFF) << "a DIALOGEX template";
    // Word 6 is byte offset 12, after version (0), signature (2), help id (4) and extended style
    // (8); word 8, at byte 16, holds the control count.
    const DWORD style = *reinterpret_cast<const DWORD*>(at + 6);
    const WORD count = at[8];
    at += 13;         // past the counts and the dialog's place
    ReadSzOrOrd(at);  // menu
    ReadSzOrOrd(at);  // class
    caption = ReadSzOrOrd(at);
    // The font fields skipped next are present only when DS_SETFONT is set; without it the layout
    // would differ, so the read stops.
    ASSERT_TRUE(style & DS_SETFONT);
    at += 3;          // point size, weight, italic and charset
    ReadSzOrOrd(at);  // typeface
    for (WORD i = 0; i < count; ++i) {
        at = AlignToDword(at, base);
        // In each item template, help id, extended style and style take bytes 0 to 11, the
        // position words take bytes 12 to 19, and the 32-bit id sits at byte 20, which is word 10.
        const DWORD id = *reinterpret_cast<const DWORD*>(at + 10);
        at += 12;         // help id, styles, place, id
        ReadSzOrOrd(at);  // class
        std::string text = ReadSzOrOrd(at);
        // The creation data is a word holding a byte count, followed by that many bytes; with a
        // count of 0 this steps one word.
        at += 1 + *at / sizeof(WORD);  // creation data
        controls.push_back({id, text});
    }
}

// library is the path handed to LoadResLibrary, linuxTable returns the table for that language,
// and texts supplies its Windows string variants.
struct LanguageCase {
    const char* library;
    const LangResources* (*linuxTable)();
    const LangTexts* texts;
};

class LanguageLibrary : public testing::TestWithParam<LanguageCase> {
  protected:
    void SetUp() override {
        // m_module is the program's own handle; m_library is the underlying Win32 module that the
        // Load and FindResource calls need.
        m_module = LoadResLibrary(GetParam().library);
        ASSERT_NE(m_module, nullptr) << GetParam().library;
        m_library = static_cast<HMODULE>(GetResModuleHandle(m_module));
        ASSERT_NE(m_library, nullptr);
    }
    void TearDown() override { FreeResLibrary(m_module); }

    const LangResources& Linux() const { return *GetParam().linuxTable(); }
    // The Linux table's strings with the Windows variants in their place.
    std::vector<LangString> WindowsTable() const {
        return WindowsStrings(Linux().strings, Linux().stringCount,
                              GetParam().texts->windowsStrings,
                              GetParam().texts->windowsStringCount);
    }

    HRESMODULE m_module = nullptr;
    HMODULE m_library = nullptr;
};

TEST_P(LanguageLibrary, reads_back_every_string_of_the_linux_table_in_the_code_page) {
    const LangResources* table = GetResTable(m_module);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->version, kLangResourcesVersion);
    // With equal counts and every expected id found, the library holds exactly the expected ids,
    // provided none repeats.
    EXPECT_EQ(table->stringCount, Linux().stringCount) << "no string more, none less";
    for (const LangString& expected : WindowsTable()) {
        const char* text = TextOf(*table, expected.id);
        ASSERT_NE(text, nullptr) << "string " << expected.id;
        // The library stores narrow texts, so the UTF-8 table text is converted to the code page
        // before comparing.
        EXPECT_EQ(text, InCodePage(expected.text)) << "string " << expected.id;
    }
    // Advice that only Linux can follow, and Linux's filter notation, stay
    // out of the Windows library.
    EXPECT_EQ(std::strstr(TextOf(*table, IDS_PORT69_FAILED), "setcap"), nullptr);
    EXPECT_NE(std::strstr(TextOf(*table, AFX_IDS_ALLFILTER), "(*.*)"), nullptr);
}

TEST_P(LanguageLibrary, the_catalogue_takes_every_string_it_reads) {
    // Installs the library's table as the string catalogue; a string the catalogue rejects would
    // come back different from the table text.
    SetResStrings(GetResTable(m_module));
    for (const LangString& expected : WindowsTable()) {
        EXPECT_EQ(LoadResString(expected.id), InCodePage(expected.text))
            << "string " << expected.id << " was refused";
    }
    // Clears the catalogue so that later tests start without this language's strings.
    SetResStrings(nullptr);
}

TEST_P(LanguageLibrary, has_the_menu_of_the_linux_table) {
    ASSERT_EQ(Linux().menuCount, 1u);
    const LangMenu& linuxMenu = Linux().menus[0];
    std::vector<MenuEntry> expected;
    for (uint32_t i = 0; i < linuxMenu.count; ++i) {
        const LangMenuItem& item = linuxMenu.items[i];
        expected.push_back(
            {item.depth, item.kind, item.id, item.text ? InCodePage(item.text) : std::string()});
    }
    HMENU menu = LoadMenuA(m_library, MAKEINTRESOURCEA(linuxMenu.id));
    ASSERT_NE(menu, nullptr);
    std::vector<MenuEntry> entries;
    FlattenMenu(menu, 0, entries);
    // The menu is destroyed before the size check, so a failing ASSERT does not leak it.
    DestroyMenu(menu);
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i], expected[i]) << "entry " << i << ": " << entries[i].text;
    }
}

TEST_P(LanguageLibrary, has_the_accelerators_of_the_linux_table_as_virtual_keys) {
    ASSERT_EQ(Linux().accelTableCount, 1u);
    const LangAccelTable& linuxAccels = Linux().accelTables[0];
    HACCEL accelerators = LoadAcceleratorsA(m_library, MAKEINTRESOURCEA(linuxAccels.id));
    ASSERT_NE(accelerators, nullptr);
    // There is room for 16 entries; CopyAcceleratorTableA returns how many it copied, and that
    // number must equal the table's count.
    ACCEL accels[16];
    int count = CopyAcceleratorTableA(accelerators, accels, 16);
    ASSERT_EQ(static_cast<uint32_t>(count), linuxAccels.count);
    for (int i = 0; i < count; ++i) {
        // The tables name Ctrl and a letter ("Ctrl+N").
        const char* keys = linuxAccels.accels[i].keys;
        ASSERT_EQ(std::strlen(keys), 6u) << keys;
        ASSERT_EQ(std::strncmp(keys, "Ctrl+", 5), 0) << keys;
        // The virtual-key codes of the letters A to Z equal their upper-case ASCII codes, so
        // "Ctrl+N" expects key 'N'.
        EXPECT_EQ(accels[i].key, keys[5]) << keys;
        // Masking keeps the virtual-key flag and the three modifiers, so Shift or Alt fails the
        // check while other flags are ignored.
        EXPECT_EQ(accels[i].fVirt & (FVIRTKEY | FCONTROL | FSHIFT | FALT), FVIRTKEY | FCONTROL)
            << keys;
        EXPECT_EQ(accels[i].cmd, linuxAccels.accels[i].id) << keys;
    }
}

TEST_P(LanguageLibrary, has_the_icon_in_three_sizes) {
    std::string_view group = ResourceBytes(m_library, RT_GROUP_ICON, IDR_MAINFRAME);
    ASSERT_GE(group.size(), 6u);
    // An icon group resource begins with three words: reserved, type and image count; the third
    // must be 3.
    EXPECT_EQ(reinterpret_cast<const WORD*>(group.data())[2], 3) << "images in the group";
    for (int size : {16, 32, 48}) {
        int id =
            LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(const_cast<char*>(group.data())),
                                        TRUE, size, size, LR_DEFAULTCOLOR);
        std::string_view image = ResourceBytes(m_library, RT_ICON, static_cast<UINT>(id));
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER)) << size;
        const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
        EXPECT_EQ(header->biWidth, size);
        // An icon image stores its colour bitmap and its AND mask one above the other, so the
        // header height is twice the width, for example 64 for 32 pixels.
        EXPECT_EQ(header->biHeight, 2 * size) << "colour and mask";
        EXPECT_EQ(header->biBitCount, 32);
    }
}

TEST_P(LanguageLibrary, has_the_dialogs_of_the_linux_table) {
    ASSERT_EQ(Linux().dialogCount, 2u);
    for (uint32_t d = 0; d < Linux().dialogCount; ++d) {
        const LangDialog& linuxDialog = Linux().dialogs[d];
        std::string caption;
        std::vector<DialogControl> controls;
        // A missing dialog gives an empty view, which ReadDialog's size assertion reports; the
        // caption and controls then stay empty, and the comparisons below fail as well.
        ReadDialog(ResourceBytes(m_library, RT_DIALOG, linuxDialog.id), caption, controls);
        EXPECT_EQ(caption, InCodePage(linuxDialog.caption));
        std::vector<DialogControl> expected;
        for (uint32_t i = 0; i < linuxDialog.count; ++i) {
            const LangControl& control = linuxDialog.controls[i];
            expected.push_back({control.id, InCodePage(control.text)});
        }
        EXPECT_EQ(controls, expected) << "dialog " << linuxDialog.id;
    }
}

// Every TEST_P of the fixture runs once per case, English and German.
INSTANTIATE_TEST_SUITE_P(
    BothLanguages, LanguageLibrary,
    testing::Values(LanguageCase{LANFEED_ENGLISH_LIBRARY, EnglishLangResources, &kEnglishLangTexts},
                    LanguageCase{LANFEED_GERMAN_LIBRARY, GermanLangResources, &kGermanLangTexts}));

TEST(ResDll, german_umlauts_arrive_in_the_windows_code_page) {
    // The expected texts below are fixed bytes of that code page, so they cannot be checked under
    // another one.
    if (GetACP() != 1252) {
        GTEST_SKIP() << "code page " << GetACP() << ", not Wine's default 1252";
    }
    HRESMODULE module = LoadResLibrary(LANFEED_GERMAN_LIBRARY);
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(TextOf(*GetResTable(module), IDS_LOG_COLUMN), "Aktivit\xE4t");
    EXPECT_STREQ(TextOf(*GetResTable(module), IDS_TRANSFERS_ITEM),
                 "&\xDC"
                 "bertragungen");
    FreeResLibrary(module);
}

TEST(ResDll, a_dll_that_is_no_language_library_is_refused) {
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, sizeof system), 0u);
    const std::string refused[] = {
        LANFEED_TEST_DLL_DIR "res_dll_no_menu.dll",          // strings, but no menu 128
        LANFEED_TEST_DLL_DIR "res_dll_no_browse_title.dll",  // menu 128, but no string 57666
        std::string(system) + "\\kernel32.dll",              // a DLL of the system
    };
    for (const std::string& path : refused) {
        // Each path must exist, so a refusal shows that the file was rejected and not merely
        // missing.
        ASSERT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << path;
        HRESMODULE module = LoadResLibrary(path.c_str());
        EXPECT_EQ(module, nullptr) << path;
        FreeResLibrary(module);
    }
}

TEST(ResDll, a_library_without_the_newer_strings_works_with_english_ones) {
    HRESMODULE module = LoadResLibrary(LANFEED_TEST_DLL_DIR "res_dll_old_strings.dll");
    ASSERT_NE(module, nullptr);
    // This library carries only 4 strings, fewer than the current table.
    EXPECT_EQ(GetResTable(module)->stringCount, 4u);
    SetResStrings(GetResTable(module));
    FreeResLibrary(module);  // the texts outlive the library

    // Strings that the old library has and that pass the catalogue's checks keep their German
    // text.
    EXPECT_EQ(std::string(LoadResString(IDS_TRANSFER_DONE)), InCodePage("%s vollständig gesendet"));
    EXPECT_EQ(std::string(LoadResString(IDS_BROWSE_TITLE)), InCodePage("Ordner wählen"));
    EXPECT_STREQ(LoadResString(IDS_ERROR_NOT_SENT), "")
        << "a %s where an int is passed: refused, and the string has no English text";
    EXPECT_STREQ(LoadResString(IDS_LOG_COLUMN), "") << "missing, and no English text";
    // Strings missing from the library fall back to the catalogue's English text where one exists.
    EXPECT_STREQ(LoadResString(IDS_UPLOAD_DONE), "Stored %s completely, %s bytes");
    EXPECT_STREQ(LoadResString(IDS_PORT69_IPV6_FAILED),
                 "UDP port 69 over IPv6 is not available (error %d); serving over IPv4 only");
    // Clears the catalogue for the tests that follow.
    SetResStrings(nullptr);
}

}  // namespace
