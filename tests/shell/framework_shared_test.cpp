// The framework's shared units, which need no toolkit: the command line, the
// recent-file list and the paths it keeps. Built in every shell, also without
// Qt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/framework/command_line_info.h"
#include "app/framework/path_names.h"
#include "app/framework/recent_file_list.h"
#include "platform/file_open.h"
#include "platform/program_path.h"
#include "tests/support/temp_dir.h"

namespace {

// Whether this system writes paths as Windows does.
const bool kWindowsPaths = IsPathSeparator('\\');

// `posix` ("/a/b") as an absolute path of this system: itself here,
// "C:\a\b" on Windows.
std::string Abs(const std::string& posix) {
    // Where '\\' is no separator, the POSIX spelling is already an absolute path of this system
    // and passes through unchanged.
    if (!kWindowsPaths) {
        return posix;
    }
    // Example: "/a/b" becomes "C:/a/b" here, then "C:\a\b" once the loop has turned each '/' into
    // '\\'.
    std::string path = "C:" + posix;
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

}  // namespace

// Six adds into four slots, traced: after /a to /d the list is d c b a; /e pushes out the oldest,
// giving e d c b; the second /c moves the existing entry to the front instead of adding it again,
// giving c e d b.
TEST(RecentFileList, should_keep_four_entries_newest_first_and_survive_a_round_trip) {
    CTempDir dir;
    CRecentFileList list(4, "Recent File List", "File%d", 30);
    for (const char* name : {"/a", "/b", "/c", "/d", "/e", "/c"}) {
        list.Add(Abs(name));
    }
    EXPECT_EQ(list.GetPath(0), Abs("/c"));
    EXPECT_EQ(list.GetPath(1), Abs("/e"));
    EXPECT_EQ(list.GetPath(2), Abs("/d"));
    EXPECT_EQ(list.GetPath(3), Abs("/b"));
    std::string profile = dir.Path() + "app.ini";
    // The profile gets the section name as a header, then one key per filled slot, named from the
    // "File%d" pattern starting at 1, newest first.
    ASSERT_TRUE(list.WriteList(profile));
    EXPECT_EQ(dir.ReadFile("app.ini"), "[Recent File List]\nFile1=" + Abs("/c") +
                                           "\nFile2=" + Abs("/e") + "\nFile3=" + Abs("/d") +
                                           "\nFile4=" + Abs("/b") + "\n");

    // A fresh list that reads the same profile gets the same order and the same fill count back.
    CRecentFileList again(4, "Recent File List", "File%d", 30);
    again.ReadList(profile);
    EXPECT_EQ(again.GetPath(0), Abs("/c"));
    EXPECT_EQ(again.GetPath(3), Abs("/b"));
    EXPECT_EQ(again.CountFilled(), 4);
}

TEST(RecentFileList, should_shorten_paths_to_thirty_characters_for_the_menu) {
    struct Case {
        const char* path;
        const char* shown;
    };
    // The limit is 30 characters. "/exactly/thirty/characters.txt" is exactly 30 (8 + 7 + 15), so
    // it stays whole. A longer path keeps its first component, then "/.../", then as many trailing
    // components as fit: "/.../firmware/image.bin" is 23, and adding "projects/" would make 32. A
    // name that alone exceeds the limit is cut to its first 30 characters with no folder. Without
    // '\\' as a separator, the Windows path is one name, so it is cut:
    // "C:\Users\someone\projects\firm" is 2 + 6 + 8 + 9 + 5 = 30.
    const Case cases[] = {
        {"/short/doc.txt", "/short/doc.txt"},
        {"/exactly/thirty/characters.txt", "/exactly/thirty/characters.txt"},
        {"/home/user/projects/firmware/image.bin", "/.../firmware/image.bin"},
        {"/a/very/long/directory/name/that/goes/on/doc.txt", "/.../name/that/goes/on/doc.txt"},
        {"/dir/a-file-name-much-longer-than-thirty-characters.bin",
         "a-file-name-much-longer-than-t"},
        // The system's own separators count; '\\' only where the system writes it.
        {"C:\\Users\\someone\\projects\\firmware\\image.bin",
         IsPathSeparator('\\') ? "C:\\...\\firmware\\image.bin"
                               : "C:\\Users\\someone\\projects\\firm"},
        {"/home/user/projects\\fw\\image.bin", "/.../projects\\fw\\image.bin"},
    };
    for (const Case& test : cases) {
        std::string shown = AbbreviatePath(test.path, 30);
        EXPECT_EQ(shown, test.shown);
        // Whichever rule applies, the shown text never exceeds the limit.
        EXPECT_LE(shown.size(), 30u);
    }
}

TEST(RecentFileList, should_keep_paths_absolute_and_clean) {
    CRecentFileList list(4, "Recent File List", "File%d", 30);
    // "." is dropped, "b/.." cancels out and the trailing separator goes, leaving "/a/c".
    list.Add(Abs("/a/./b/../c/"));
    EXPECT_EQ(list.GetPath(0), Abs("/a/c"));
    list.Add(Abs("/a/c"));  // the same file moves up, not in twice
    EXPECT_EQ(list.CountFilled(), 1);
    // A relative path is stored as an absolute one whose last component is still the given name.
    list.Add("relative.txt");
    std::string added = list.GetPath(0);
    ASSERT_FALSE(added.empty());
    EXPECT_TRUE(IsAbsolutePath(added.c_str())) << added;
    EXPECT_EQ(FileNameOf(added), "relative.txt");
}

TEST(RecentFileList, should_count_and_cut_whole_utf8_characters) {
    // 36 characters, 41 bytes: four two-byte letters in the folders, one in the
    // name.
    // The letters spelt out, since a hex escape would swallow a following
    // letter that reads as a digit.
    const std::string ae = "\xc3\xa4", ue = "\xc3\xbc", oe = "\xc3\xb6", sz = "\xc3\x9f";
    // Lengths traced: "/häuser/" 8, "über/" 5, "größe/" 6, "sehr/" 5, "lang/" 5, "bär.bin" 7, for
    // 36 characters and 41 bytes.
    const std::string path =
        "/h" + ae + "user/" + ue + "ber/gr" + oe + sz + "e/sehr/lang/b" + ae + "r.bin";
    std::string shown = AbbreviatePath(path, 30);
    // The expected text is 28 characters (33 bytes). Adding "über/" would reach 33 characters, so
    // it is left out. Counting bytes instead, 33 would already exceed 30 and "größe" would be
    // dropped too.
    EXPECT_EQ(shown, "/.../gr" + oe + sz + "e/sehr/lang/b" + ae + "r.bin");
    // A name longer than the limit is cut after 30 characters, not 30 bytes.
    const std::string longName = "/d/" + std::string(29, 'x') + ae + ae + ".bin";
    // The name is 35 characters. The first 30 are 29 'x' and one whole "ä" (31 bytes), where a cut
    // at 30 bytes would split that letter.
    EXPECT_EQ(AbbreviatePath(longName, 30), std::string(29, 'x') + ae);
}

// Switches start with '-' or '/'. "p", "pt" and "dde" match only in lower case ("-P" and "-DDE"
// are ignored), while "Unregister", "UnregServer", "Embedding" and "Automation" match in any case.
// Only the first plain word becomes the file name, and unknown switches change nothing.
TEST(CommandLine, should_follow_the_framework_rules) {
    using Info = CCommandLineInfo;
    // An absolute path: on Windows a '/' starts a switch, never a path.
    const std::string doc = Abs("/tmp/doc.txt");
    const char* kDoc = doc.c_str();
    struct Case {
        std::vector<const char*> args;
        Info::ShellCommand command;
        const char* fileName;
        bool embedded;
        bool automated;
    };
    const Case cases[] = {
        {{}, Info::FileNew, "", false, false},
        {{"doc.txt"}, Info::FileOpen, "doc.txt", false, false},
        {{"doc.txt", "second.txt"}, Info::FileOpen, "doc.txt", false, false},
        {{"/p", "doc.txt"}, Info::FilePrint, "doc.txt", false, false},
        {{"doc.txt", "-p"}, Info::FilePrint, "doc.txt", false, false},
        {{"-P", "doc.txt"}, Info::FileOpen, "doc.txt", false, false},
        {{"/pt", "doc.txt", "printer", "driver", "port"},
         Info::FilePrintTo,
         "doc.txt",
         false,
         false},
        {{"-PT", "doc.txt"}, Info::FileOpen, "doc.txt", false, false},
        {{"-dde"}, Info::FileDDE, "", false, false},
        {{"-DDE"}, Info::FileNew, "", false, false},
        {{"/Unregister"}, Info::AppUnregister, "", false, false},
        {{"/UNREGSERVER"}, Info::AppUnregister, "", false, false},
        {{"-unregserver", "/Embedding"}, Info::AppUnregister, "", true, false},
        {{"-embedding"}, Info::FileNew, "", true, false},
        {{"/AUTOMATION", "doc.txt"}, Info::FileOpen, "doc.txt", false, true},
        {{"-unknown"}, Info::FileNew, "", false, false},
        // An absolute path is a file, unless a known switch name follows the '/'.
        {{kDoc}, Info::FileOpen, kDoc, false, false},
        {{"/p", kDoc}, Info::FilePrint, kDoc, false, false},
        {{"/dde"}, Info::FileDDE, "", false, false},
        {{"/Dde"},
         kWindowsPaths ? Info::FileNew : Info::FileOpen,
         kWindowsPaths ? "" : "/Dde",
         false,
         false},
        {{"/tmp/doc.txt"},
         kWindowsPaths ? Info::FileNew : Info::FileOpen,
         kWindowsPaths ? "" : "/tmp/doc.txt",
         false,
         false},
        {{"/unregister"}, Info::AppUnregister, "", false, false},
    };
    // Each case gets "lanfeed" as argv[0], as a real start passes the program's name first. Its
    // words are joined into the trace so that a failure names the command line.
    for (const Case& test : cases) {
        std::vector<char*> argv{const_cast<char*>("lanfeed")};
        std::string joined;
        for (const char* arg : test.args) {
            argv.push_back(const_cast<char*>(arg));
            joined += std::string(arg) + " ";
        }
        SCOPED_TRACE(joined);
        CCommandLineInfo info;
        ParseCommandLine(static_cast<int>(argv.size()), argv.data(), info);
        EXPECT_EQ(info.m_nShellCommand, test.command);
        EXPECT_EQ(info.m_strFileName, test.fileName);
        EXPECT_EQ(info.m_bRunEmbedded, test.embedded);
        EXPECT_EQ(info.m_bRunAutomated, test.automated);
        // The splash is shown unless the start is embedded or automated.
        EXPECT_EQ(info.m_bShowSplash, !test.embedded && !test.automated);
    }
    // "/pt" takes the three words after the file name as printer, driver and port, in that order.
    CCommandLineInfo printTo;
    std::vector<char*> argv{const_cast<char*>("lanfeed"), const_cast<char*>("/pt"),
                            const_cast<char*>("doc"),     const_cast<char*>("printer"),
                            const_cast<char*>("driver"),  const_cast<char*>("port")};
    ParseCommandLine(static_cast<int>(argv.size()), argv.data(), printTo);
    EXPECT_EQ(printTo.m_strPrinterName, "printer");
    EXPECT_EQ(printTo.m_strDriverName, "driver");
    EXPECT_EQ(printTo.m_strPortName, "port");
}
