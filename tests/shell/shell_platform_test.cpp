// The platform layer (INI files, the single-instance lock, the language
// library and its strings) and the contents of the language library. The
// framework's command line and recent-file list are tested without Qt in
// framework_shared_test.cpp.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QString>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "lang/lang_resources.h"
#include "lang/resource_ids.h"
#include "platform/ini_reader.h"
#include "platform/instance_lock.h"
#include "platform/profile_writer.h"
#include "platform/program_path.h"
#include "platform/res_library.h"
#include "platform/res_strings.h"
#include "tests/support/temp_dir.h"

namespace {

// The printf conversions of a format, each as 's' (text) or 'd' (integer).
std::string Conversions(const char* format) {
    // Skips each "%%" and every flag, width, precision and length character, so "%-5ld of %.3s"
    // gives "ds"; any other conversion gives '?', which no expected list contains.
    std::string kinds;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            continue;
        }
        ++p;
        if (*p == '%') {
            continue;
        }
        while (*p && std::strchr("-+ #0123456789.lh", *p)) {
            ++p;
        }
        kinds += (*p == 's') ? 's' : (std::strchr("diuxX", *p) ? 'd' : '?');
    }
    return kinds;
}

}  // namespace

// Each case pins one lookup rule: no file, section or key gives the default, names match without
// case, values are trimmed and unquoted, the first duplicate wins, and keys before any section or
// after another header never match.
TEST(IniReader, should_follow_the_profile_string_rules) {
    CTempDir dir;
    struct Case {
        const char* content;  // nullptr: no file
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "lang", "rc", "DEFAULT"},
        {"", "lang", "rc", "DEFAULT"},
        {"[lang]\nrc=a.dll\n", "lang", "rc", "a.dll"},
        {"[LaNg]\nRc=a.dll\n", "lang", "rc", "a.dll"},
        {"[lang]\nrc=a.dll\n", "LANG", "RC", "a.dll"},
        {"[lang]\nrc=\n", "lang", "rc", ""},
        {"[lang]\nrc=   \n", "lang", "rc", ""},
        {"[lang]\n  rc  =  a b.dll  \n", "lang", "rc", "a b.dll"},
        {"[lang]\nrc=\"quoted.dll\"\n", "lang", "rc", "quoted.dll"},
        {"[lang]\r\nrc=crlf.dll\r\n", "lang", "rc", "crlf.dll"},
        {"[lang]\nrc=no-newline.dll", "lang", "rc", "no-newline.dll"},
        {"[lang]\nrc=first\nrc=second\n", "lang", "rc", "first"},
        {"[other]\nrc=a.dll\n", "lang", "rc", "DEFAULT"},
        {"rc=before-any-section\n[lang]\n", "lang", "rc", "DEFAULT"},
        {"[lang]\nrcx=a.dll\nrc\n", "lang", "rc", "DEFAULT"},
        {"[lang]\n;rc=commented\n", "lang", "rc", "DEFAULT"},
        {"[lang]\nx=1\n[other]\nrc=a.dll\n", "lang", "rc", "DEFAULT"},
        {"[ lang ]\nrc=spaced.dll\n", "lang", "rc", "spaced.dll"},
        {"[lang]\nrc=a=b\n", "lang", "rc", "a=b"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.content ? test.content : "(no file)");
        // For the no-file case the path names a file that is never created.
        std::string path = dir.Path() + "missing.ini";
        if (test.content) {
            path = dir.WriteFile("test.ini", test.content);
        }
        // Prefilled so that an empty result must still overwrite the buffer with a terminated
        // string.
        char buf[260] = "garbage";
        std::size_t length =
            ReadIniString(test.section, test.key, "DEFAULT", buf, sizeof buf, path.c_str());
        EXPECT_STREQ(buf, test.expected);
        // The returned length counts the copied characters without the terminator.
        EXPECT_EQ(length, std::strlen(test.expected));
    }
}

// The size passed is 5 while the array holds 8, so with 400 'x' the reader copies 4 characters and
// a terminator and returns 4.
TEST(IniReader, should_cut_a_long_value_to_the_buffer_and_never_write_the_file) {
    CTempDir dir;
    std::string content = "[lang]\nrc=" + std::string(400, 'x') + "\n";
    std::string path = dir.WriteFile("long.ini", content);
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(ReadIniString("lang", "rc", "d", buf, 5, path.c_str()), 4u);
    EXPECT_STREQ(buf, "xxxx");
    // Byte 5 still holds '#', so nothing was written past the size given.
    EXPECT_EQ(buf[5], '#');
    // Reading alone must leave the file byte for byte as it was.
    EXPECT_EQ(dir.ReadFile("long.ini"), content);
}

// The first write creates the missing directories; the second finds the section without regard to
// case, rewrites it in place under the given spelling and keeps [Settings] and [Z] around it.
TEST(ProfileWriter, should_replace_one_section_and_keep_the_rest) {
    CTempDir dir;
    std::string path = dir.Path() + "sub/dir/app.ini";
    ASSERT_TRUE(WriteIniSection(path.c_str(), "Recent File List", {{"File1", "/a"}}));
    EXPECT_EQ(dir.ReadFile("sub/dir/app.ini"), "[Recent File List]\nFile1=/a\n");

    dir.WriteFile("sub/dir/app.ini",
                  "[Settings]\nx=1\n[recent file list]\nFile1=/old\nFile2=/o2\n[Z]\nz=2\n");
    ASSERT_TRUE(
        WriteIniSection(path.c_str(), "Recent File List", {{"File1", "/new"}, {"File2", "/a"}}));
    EXPECT_EQ(dir.ReadFile("sub/dir/app.ini"),
              "[Settings]\nx=1\n[Recent File List]\nFile1=/new\nFile2=/a\n[Z]\nz=2\n");

    // An empty list removes the section, header included.
    ASSERT_TRUE(WriteIniSection(path.c_str(), "Recent File List", {}));
    EXPECT_EQ(dir.ReadFile("sub/dir/app.ini"), "[Settings]\nx=1\n[Z]\nz=2\n");
}

TEST(InstanceLock, should_be_taken_once_and_released_with_the_process) {
    // Tries the lock in a forked child, which reports success through its exit status, so the
    // parent's own holdings stay apart from the try.
    auto tryInChild = [] {
        pid_t child = fork();
        if (child == 0) {
            // _exit skips the atexit handlers and stdio flushing the child shares with the test
            // process.
            _exit(TryTakeInstanceLock("lanfeeder-test") ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // A child took it and ended: the kernel released it.
    EXPECT_TRUE(tryInChild());
    // A second child succeeding right after the first shows that a lock ends with the process that
    // took it.
    EXPECT_TRUE(tryInChild());
    ASSERT_TRUE(TryTakeInstanceLock("lanfeeder-test"));
    // Taking the same name twice in one process fails.
    EXPECT_FALSE(TryTakeInstanceLock("lanfeeder-test"));
    EXPECT_FALSE(tryInChild());
    // A lock held under one name does not block another name.
    EXPECT_TRUE(TryTakeInstanceLock("another-name"));
}

TEST(ResLibrary, should_refuse_files_that_are_not_language_libraries) {
    CTempDir dir;
    std::string text = dir.WriteFile("text.dll", "not a library");
    EXPECT_EQ(LoadResLibrary(text.c_str()), nullptr);
    EXPECT_EQ(LoadResLibrary((dir.Path() + "missing.dll").c_str()), nullptr);
    EXPECT_EQ(LoadResLibrary(dir.Path().c_str()), nullptr);
    // A name without a directory is never looked up on the library path.
    EXPECT_EQ(LoadResLibrary("libm.so.6"), nullptr);
    EXPECT_EQ(LoadResLibrary(""), nullptr);
    EXPECT_EQ(LoadResLibrary(nullptr), nullptr);
}

TEST(ResStrings, should_stay_valid_after_the_library_is_unloaded) {
    // With no table set, a lookup gives an empty string rather than null.
    EXPECT_STREQ(LoadResString(IDS_LOG_COLUMN), "");
    HRESMODULE module = LoadResLibrary(LANFEED_LANG_LIBRARY);
    ASSERT_NE(module, nullptr);
    SetResStrings(GetResTable(module));
    const char* heading = LoadResString(IDS_LOG_COLUMN);
    // The copy keeps the text to compare with after the library is gone.
    std::string copy = heading;
    EXPECT_FALSE(copy.empty());
    FreeResLibrary(module);
    // The pointer taken before FreeResLibrary must still read the same text afterwards.
    EXPECT_EQ(std::string(heading), copy);
    // A second lookup returns the same pointer, not a new string.
    EXPECT_EQ(LoadResString(IDS_LOG_COLUMN), heading);
    // An id the table lacks also gives an empty string.
    EXPECT_STREQ(LoadResString(4711), "");
}

// Each language library built beside the program, with a few texts of its
// settings dialog.
struct LanguageCase {
    const char* file;
    // Compared after '&' is removed from the dialog text, so where the mnemonic sits does not
    // matter.
    const char* browse;  // without '&'
    const char* scroll;
};

// Lets the test framework print a parameter by its file name alone.
void PrintTo(const LanguageCase& language, std::ostream* out) {
    *out << language.file;
}

class LanguageLibrary : public testing::TestWithParam<LanguageCase> {
  protected:
    static std::string LibraryPath() { return std::string(LANFEED_BIN_DIR "/") + GetParam().file; }
};

// Every listed id must have a non-empty text whose printf conversions match exactly, in order, so
// an entry such as "sd" takes one text and then one integer, and a translation that adds, drops or
// reorders an argument fails.
TEST_P(LanguageLibrary, should_hold_every_string_with_exactly_its_arguments) {
    HRESMODULE module = LoadResLibrary(LibraryPath().c_str());
    ASSERT_NE(module, nullptr);
    SetResStrings(GetResTable(module));
    // s: a text, d: a 32-bit integer.
    const std::pair<unsigned, const char*> expected[] = {
        {57666, ""},
        {57667, ""},
        {57668, ""},
        {57669, "d"},
        {57670, "d"},
        {57671, "s"},
        {57672, "s"},
        {57673, "s"},
        {57674, ""},
        {57675, ""},
        {57676, ""},
        {57677, ""},
        {57678, "s"},
        {57679, "d"},
        {57680, ""},
        {57681, "s"},
        {57682, "d"},
        {57683, "d"},
        {57684, "s"},
        {57685, "s"},
        {57686, "s"},
        {57687, "s"},
        {57688, "s"},
        {57689, "s"},
        {57690, "sd"},
        {57691, "sd"},
        {57692, "sdd"},
        {57693, ""},
        {57694, ""},
        {57695, "s"},
        {57696, ""},
        {57697, "d"},
        {57698, "d"},
        {57700, "ss"},
        {57701, "ss"},
        {57702, "ss"},
        {57703, "sd"},
        {57704, "sd"},
        {57705, "s"},
        {57706, "s"},
        {57707, "sd"},
        {57708, "ss"},
        {57709, "s"},
        {AFX_IDP_FAILED_TO_CREATE_DOC, ""},
        {AFX_IDP_UNREG_DONE, ""},
        {AFX_IDP_UNREG_FAILURE, ""},
        {AFX_IDP_FAILED_TO_OPEN_DOC, ""},
        {AFX_IDS_OPENFILE, ""},
        {AFX_IDS_SAVEFILE, ""},
        {AFX_IDS_ALLFILTER, ""},
        {AFX_IDS_UNTITLED, ""},
    };
    for (const auto& [id, arguments] : expected) {
        const char* text = LoadResString(id);
        EXPECT_STRNE(text, "") << id;
        EXPECT_EQ(Conversions(text), arguments) << id << ": " << text;
    }
    std::string port69 = LoadResString(IDS_PORT69_FAILED);
    EXPECT_NE(port69.find("69"), std::string::npos);
    EXPECT_NE(port69.find("cap_net_bind_service"), std::string::npos);
    EXPECT_NE(std::string(LoadResString(IDS_PORT9978_FAILED)).find("9978"), std::string::npos);
    // The document string: its first part titles the main window.
    EXPECT_EQ(std::string(LoadResString(IDR_MAINFRAME)).substr(0, 21), "Veltrona TFTP Server\n");
    FreeResLibrary(module);
}

TEST_P(LanguageLibrary, should_hold_the_menu_accelerators_and_dialog_templates) {
    HRESMODULE module = LoadResLibrary(LibraryPath().c_str());
    ASSERT_NE(module, nullptr);
    const LangResources* table = GetResTable(module);

    // Only the main window's menu is searched; commands from other menus do not count.
    std::set<uint32_t> commands;
    for (uint32_t m = 0; m < table->menuCount; ++m) {
        if (table->menus[m].id != IDR_MAINFRAME) {
            continue;
        }
        for (uint32_t i = 0; i < table->menus[m].count; ++i) {
            commands.insert(table->menus[m].items[i].id);
        }
    }
    for (uint32_t id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_MRU_FILE1,
                        ID_APP_EXIT, ID_EDIT_CLEAR, ID_SETTINGS, ID_APP_ABOUT}) {
        EXPECT_TRUE(commands.count(id)) << id;
    }

    // Each accelerator is kept as a pair of key text and command, so the same keys bound to
    // another command do not satisfy the checks below.
    std::set<std::pair<std::string, uint32_t>> accels;
    for (uint32_t t = 0; t < table->accelTableCount; ++t) {
        for (uint32_t i = 0; i < table->accelTables[t].count; ++i) {
            accels.emplace(table->accelTables[t].accels[i].keys,
                           table->accelTables[t].accels[i].id);
        }
    }
    EXPECT_TRUE(accels.count({"Ctrl+N", ID_FILE_NEW}));
    EXPECT_TRUE(accels.count({"Ctrl+O", ID_FILE_OPEN}));
    EXPECT_TRUE(accels.count({"Ctrl+S", ID_FILE_SAVE}));

    // Linear search by id; null when the library has no such dialog.
    auto findDialog = [table](uint32_t id) -> const LangDialog* {
        for (uint32_t i = 0; i < table->dialogCount; ++i) {
            if (table->dialogs[i].id == id) {
                return &table->dialogs[i];
            }
        }
        return nullptr;
    };
    ASSERT_NE(findDialog(IDD_ABOUTBOX), nullptr);
    const LangDialog* settings = findDialog(IDD_SETTINGS);
    ASSERT_NE(settings, nullptr);
    // A control missing from the dialog reads here as kind 0 with empty text, since the map
    // default-constructs it.
    std::map<uint32_t, std::pair<uint32_t, std::string>> controls;
    for (uint32_t i = 0; i < settings->count; ++i) {
        controls[settings->controls[i].id] = {settings->controls[i].kind,
                                              settings->controls[i].text};
    }
    EXPECT_EQ(controls[IDC_SERVE_DIR].first, kLangControlEdit);
    EXPECT_EQ(controls[IDC_OPTION_CHECK].first, kLangControlCheckBox);
    // Compared as QString so that UTF-8 texts such as the German one compare correctly once '&' is
    // removed.
    EXPECT_EQ(QString::fromStdString(controls[IDC_OPTION_CHECK].second).remove('&'),
              QString::fromUtf8(GetParam().scroll));
    EXPECT_EQ(controls[IDC_TFTP_OPTIONS].first, kLangControlCheckBox);
    EXPECT_EQ(controls[IDC_TFTP_UPLOADS].first, kLangControlCheckBox);
    EXPECT_EQ(controls[IDC_BROWSE].first, kLangControlPushButton);
    EXPECT_EQ(QString::fromStdString(controls[IDC_BROWSE].second).remove('&'),
              QString::fromUtf8(GetParam().browse));
    EXPECT_EQ(controls[IDOK].first, kLangControlDefPushButton);
    EXPECT_EQ(controls[IDCANCEL].first, kLangControlPushButton);
    FreeResLibrary(module);
}

// The menu as a user meets it: every popup and item has one mnemonic, no two
// in the same menu share it, and each item with an accelerator names it after
// a tab, in the library's words.
TEST_P(LanguageLibrary, should_give_each_menu_entry_its_own_mnemonic_and_accelerator_hint) {
    HRESMODULE module = LoadResLibrary(LibraryPath().c_str());
    ASSERT_NE(module, nullptr);
    const LangResources* table = GetResTable(module);
    std::set<uint32_t> accelerated;
    for (uint32_t t = 0; t < table->accelTableCount; ++t) {
        for (uint32_t i = 0; i < table->accelTables[t].count; ++i) {
            accelerated.insert(table->accelTables[t].accels[i].id);
        }
    }
    const LangMenu* menu = nullptr;
    for (uint32_t m = 0; m < table->menuCount; ++m) {
        if (table->menus[m].id == IDR_MAINFRAME) {
            menu = &table->menus[m];
        }
    }
    ASSERT_NE(menu, nullptr);
    std::set<QChar> topMnemonics;
    std::set<QChar> itemMnemonics;
    for (uint32_t i = 0; i < menu->count; ++i) {
        const LangMenuItem& item = menu->items[i];
        if (item.kind == kLangMenuSeparator || item.id == ID_FILE_MRU_FILE1) {
            continue;  // the recent files get "&1" to "&4" at run time
        }
        QString text = QString::fromUtf8(item.text);
        SCOPED_TRACE(text.toStdString());
        // For "&Open...\tCtrl+O" the label is "&Open..." and its mnemonic is 'o'; the part after
        // the tab is the accelerator hint.
        QString label = text.section('\t', 0, 0);
        qsizetype amp = label.indexOf('&');
        ASSERT_GE(amp, 0) << "no mnemonic";
        // A '&' as the label's last character has no letter to mark, so it fails here instead of
        // reading past the end.
        ASSERT_LT(amp + 1, label.size());
        // Lowercased, so "&F" and "&f" in one menu count as the same mnemonic.
        QChar mnemonic = label.at(amp + 1).toLower();
        if (item.depth == 0) {
            EXPECT_TRUE(topMnemonics.insert(mnemonic).second) << "mnemonic taken twice";
            // Item mnemonics only need to be unique within one popup, so the set starts over at
            // each top-level entry.
            itemMnemonics.clear();
        } else {
            EXPECT_TRUE(itemMnemonics.insert(mnemonic).second) << "mnemonic taken twice";
        }
        // An item must show a hint exactly when its command has an accelerator, in either
        // direction.
        EXPECT_EQ(!text.section('\t', 1).isEmpty(), accelerated.count(item.id) == 1)
            << "the hint and the accelerator table disagree";
    }
    FreeResLibrary(module);
}

INSTANTIATE_TEST_SUITE_P(EachLanguage, LanguageLibrary,
                         testing::Values(LanguageCase{"vizize_ze.dll", "Browse...",
                                                      "Scroll to the newest line"},
                                         LanguageCase{"vizize_de.dll", "Durchsuchen...",
                                                      "Immer zur neuesten Zeile blättern"}),
                         [](const testing::TestParamInfo<LanguageCase>& info) {
                             // Test names may only hold letters, digits and underscores, so the
                             // first nine characters keep the language part and drop ".dll".
                             return std::string(info.param.file).substr(0, 9);
                         });
