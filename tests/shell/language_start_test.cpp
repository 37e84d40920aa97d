// The real program with each language library built beside it: the column
// heading, the menu titles, a message box and the log lines come from the
// library that "lanfeed.ini" names.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lang/lang_resources.h"
#include "lang/resource_ids.h"
#include "tests/shell/shell_program_support.h"
#include "tests/support/lang_strings.h"
#include "tests/support/log_messages.h"
#include "tests/support/program_under_test.h"

namespace {

// The menu bar's titles as the library holds them, '&' taken out, joined by '|'.
std::string MenuTitlesOf(const char* library) {
    // RTLD_NOW resolves every symbol at load. On failure a marker naming the library is returned,
    // so the comparison with the shown titles fails and says which library did not load.
    void* handle = dlopen((std::string(LANFEED_BIN_DIR "/") + library).c_str(), RTLD_NOW);
    if (!handle) {
        return "(cannot load " + std::string(library) + ")";
    }
    // A missing entry symbol leaves the table null, which stops the loop at once and yields empty
    // titles.
    auto entry = reinterpret_cast<LangResourcesFn>(dlsym(handle, kLangResourcesSymbol));
    const LangResources* table = entry ? entry() : nullptr;
    std::string titles;
    for (uint32_t m = 0; table && m < table->menuCount; ++m) {
        // Only the main frame's menu is read. For any other menu the inner condition is false at
        // once, so its items are skipped.
        for (uint32_t i = 0; table->menus[m].id == IDR_MAINFRAME && i < table->menus[m].count;
             ++i) {
            const LangMenuItem& item = table->menus[m].items[i];
            // Depth 0 popups are the menu bar's titles; their items lie deeper. "&File" becomes
            // "File".
            if (item.depth == 0 && item.kind == kLangMenuPopup) {
                std::string title = item.text;
                title.erase(std::remove(title.begin(), title.end(), '&'), title.end());
                titles += (titles.empty() ? "" : "|") + title;
            }
        }
    }
    return titles;
}

// The titles of the menu bar in a "window" record ("File[...]Edit[...]").
std::string MenuTitlesShown(const std::string& menu) {
    // The text before each '[' is a title and the bracketed part is skipped: "File[...]Edit[...]"
    // gives "File|Edit". An unclosed '[' ends the scan.
    std::string titles;
    std::size_t start = 0;
    while (start < menu.size()) {
        std::size_t open = menu.find('[', start);
        std::size_t close = menu.find(']', open);
        if (open == std::string::npos || close == std::string::npos) {
            break;
        }
        titles += (titles.empty() ? "" : "|") + menu.substr(start, open - start);
        start = close + 1;
    }
    return titles;
}

TEST(LanguageStart, should_show_heading_menu_box_and_log_lines_of_the_library_named_in_the_ini) {
    struct Case {
        const char* ini;  // nullptr: no "lanfeed.ini", the default library
        const char* library;
        const char* heading;
        const char* menuTitles;
    };
    // The first case has no ini, so the default library must be the English one, as the third case
    // names explicitly.
    const Case cases[] = {
        {nullptr, "vizize_ze.dll", "Activity", "File|Edit|Options|Help"},
        {"[lang]\nrc=vizize_de.dll\n", "vizize_de.dll", "Aktivität",
         "Datei|Bearbeiten|Optionen|Hilfe"},
        {"[lang]\nrc=vizize_ze.dll\n", "vizize_ze.dll", "Activity", "File|Edit|Options|Help"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.library);
        CProgramUnderTest program;
        if (test.ini) {
            program.WriteFile("lanfeed.ini", test.ini);
        }
        // This file is fetched over TFTP later, so that the log lines can be checked.
        program.WriteFile("fw.bin", std::string(3000, 'l'));
        ASSERT_TRUE(StartWatched(program));
        CShownRecord window = WaitForShown(program, "window");
        ASSERT_EQ(window.fields.size(), 3u) << program.ReadFile("stderr.txt");
        EXPECT_EQ(window.fields[0], "Veltrona TFTP Server");
        EXPECT_EQ(MenuTitlesShown(window.fields[2]), test.menuTitles);
        // Comparing against the library itself ties the shown menu to the library's own table, not
        // just to the literal titles.
        EXPECT_EQ(MenuTitlesShown(window.fields[2]), MenuTitlesOf(test.library));
        CShownRecord heading = WaitForShown(program, "heading");
        ASSERT_EQ(heading.fields.size(), 1u);
        EXPECT_EQ(heading.fields[0], test.heading);
        EXPECT_EQ(heading.fields[0], LibraryString(IDS_LOG_COLUMN, test.library));

        // A second copy's message box, too, speaks the library's language.
        CProgramUnderTest second;
        if (test.ini) {
            second.WriteFile("lanfeed.ini", test.ini);
        }
        // The first copy still runs, so this one only shows its box in the library's language and
        // ends with code 0.
        ASSERT_TRUE(StartWatched(second));
        CShownRecord box = WaitForShown(second, "box");
        ASSERT_EQ(box.fields.size(), 3u) << second.ReadFile("stderr.txt");
        EXPECT_EQ(box.fields[2], LibraryString(IDS_ALREADY_RUNNING, test.library));
        int secondExit = -1;
        EXPECT_TRUE(second.WaitForExit(15000, &secondExit));
        EXPECT_EQ(secondExit, 0);

        // The transfer starts only once port 69 is bound; "--tftp-no-options" keeps the request
        // plain.
        ASSERT_TRUE(WaitForUdpPort(69, 10000));
        std::string output;
        EXPECT_EQ(RunCommand("curl -s --tftp-no-options -o /dev/null tftp://127.0.0.1/fw.bin",
                             &output, 30000),
                  0)
            << output;
        EXPECT_EQ(program.Stop(), 0);

        // Each of the three lines, formatted from the named library, must appear exactly once.
        // Missing text or a duplicate entry both fail.
        std::vector<std::string> messages = LogMessages(program.ReadLog());
        const std::string path = program.PathOf("fw.bin");
        for (auto expected :
             {FormatLibraryStringOf(test.library, IDS_REQUEST_TAKEN, "127.0.0.1"),
              FormatLibraryStringOf(test.library, IDS_SENDING, path.c_str()),
              FormatLibraryStringOf(test.library, IDS_TRANSFER_DONE, path.c_str())}) {
            // A null result means the library's string could not be formatted, and comparing
            // against it would be meaningless.
            ASSERT_TRUE(expected);
            EXPECT_EQ(std::count(messages.begin(), messages.end(), *expected), 1)
                << *expected << "\n"
                << program.ReadLog();
        }
    }
}

}  // namespace
