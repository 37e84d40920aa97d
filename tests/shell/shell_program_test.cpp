// The real program as a process: start-up with and without its language
// library, the single-instance lock, the command line, the recent-file list
// and shutdown. Message boxes are read and dismissed by the box clicker.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/shell/shell_program_support.h"
#include "tests/support/program_under_test.h"

namespace {

const char kCaption[] = "Veltrona TFTP Server";

std::string LibraryPath() {
    return std::string(LANFEED_BIN_DIR) + "/vizize_ze.dll";
}

void CopyLibrary(const CProgramUnderTest& program, const std::string& name) {
    std::filesystem::path target(program.PathOf(name));
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(LibraryPath(), target,
                               std::filesystem::copy_options::overwrite_existing);
}

int WaitForExitCode(CProgramUnderTest& program, int timeoutMs = 15000) {
    int exitCode = -1;
    return program.WaitForExit(timeoutMs, &exitCode) ? exitCode : -1;
}

}  // namespace

TEST(ShellProgram, should_show_the_main_window_and_end_with_code_zero_on_sigterm) {
    CProgramUnderTest program;
    ASSERT_TRUE(StartWatched(program));
    CShownRecord window = WaitForShown(program, "window");
    ASSERT_EQ(window.kind, "window") << program.ReadFile("stderr.txt");
    ASSERT_EQ(window.fields.size(), 3u);
    EXPECT_EQ(window.fields[0], kCaption);
    EXPECT_EQ(window.fields[1], "0,0,600,400");
    EXPECT_EQ(window.fields[2],
              "File[New|Open...|Save|Save As...|-|Recent File|-|Exit]Edit[Clear Log]"
              "Options[Settings...|Transfers]Help[About Veltrona TFTP Server...]");
    EXPECT_TRUE(InstanceLockHeld());
    EXPECT_TRUE(WaitForUdpPort(69, 10000));
    EXPECT_TRUE(WaitForUdpPort(9978, 10000));

    EXPECT_EQ(program.Stop(), 0);
    EXPECT_FALSE(InstanceLockHeld());
    for (const CShownRecord& record : ReadShown(program)) {
        EXPECT_NE(record.kind, "box") << record.fields.back();
    }
}

// Runs the same check for SIGINT and SIGTERM, each on a fresh program, so both signals must lead
// to the same orderly shutdown with exit code 0.
TEST(ShellProgram, should_close_on_sigint_and_end_well_before_the_listeners_deadline) {
    for (int signalNumber : {SIGINT, SIGTERM}) {
        CProgramUnderTest program;
        ASSERT_TRUE(StartWatched(program));
        ASSERT_EQ(WaitForShown(program, "window").kind, "window");
        // Waiting for port 9978 makes sure the listeners are up before the signal, so the time
        // measured below includes stopping them.
        ASSERT_TRUE(WaitForUdpPort(9978, 10000));
        auto asked = std::chrono::steady_clock::now();
        program.Signal(signalNumber);
        // Idle listeners leave within one poll period; 5 s stays clear of the
        // 10-s wait that a listener that never ends would cost.
        EXPECT_EQ(WaitForExitCode(program, 15000), 0) << "signal " << signalNumber;
        // The elapsed time covers the whole WaitForExitCode call. An exit after 6 s passes the
        // exit-code check above but fails here.
        EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5))
            << "signal " << signalNumber;
    }
}

// Which library start-up loads, by the "rc" key of "lanfeed.ini".
TEST(ShellProgram, should_load_the_library_named_in_the_ini_file) {
    struct Case {
        const char* ini;          // nullptr: no "lanfeed.ini"
        const char* libraryCopy;  // where the library is put beside the program
        const char* missingName;  // nullptr: starts; else "can't load <dir><this>"
    };
    // Each case puts one ini text beside the program. "[LANG]" with "  RC = other.dll  " shows
    // that section and key match in any case and that spaces around the value are trimmed. CRLF
    // line ends work too. An rc in another section, or another key in [lang], falls back to
    // vizize_ze.dll. An empty rc fails with just the directory. Every rc value, "/etc/passwd"
    // included, is appended to the program directory.
    const Case cases[] = {
        {nullptr, "vizize_ze.dll", nullptr},
        {"[lang]\nrc=other.dll\n", "other.dll", nullptr},
        {"; comment\n[Other]\nrc=x\n[LANG]\n  RC = other.dll  \n", "other.dll", nullptr},
        {"[lang]\r\nrc=other.dll\r\n", "other.dll", nullptr},
        {"[lang]\nrc=sub/other.dll\n", "sub/other.dll", nullptr},
        {"[other]\nrc=missing.dll\n", "vizize_ze.dll", nullptr},
        {"[lang]\nkey=missing.dll\n", "vizize_ze.dll", nullptr},
        {"[lang]\nrc=\n", "vizize_ze.dll", ""},
        {"[lang]\nrc=missing.dll\n", "vizize_ze.dll", "missing.dll"},
        {"[lang]\nrc=/etc/passwd\n", "vizize_ze.dll", "/etc/passwd"},
        {"[lang]\nrc=lanfeed.ini\n", "vizize_ze.dll", "lanfeed.ini"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.ini ? test.ini : "(no ini)");
        CProgramUnderTest program(false);
        if (test.ini) {
            program.WriteFile("lanfeed.ini", test.ini);
        }
        // In the failing cases the default library is still present under its own name, so the
        // program must report the named file rather than fall back to the default.
        CopyLibrary(program, test.libraryCopy);
        ASSERT_TRUE(StartWatched(program));
        // Cases that load a library must bring up the main window, and Stop must end them with 0.
        if (!test.missingName) {
            CShownRecord window = WaitForShown(program, "window");
            EXPECT_EQ(window.kind, "window") << program.ReadFile("stderr.txt");
            EXPECT_EQ(program.Stop(), 0);
            continue;
        }
        // A load failure shows one warning box and then ends the process with exit code 0, not an
        // error code.
        EXPECT_EQ(WaitForExitCode(program), 0);
        std::vector<CShownRecord> shown = ReadShown(program);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, "box");
        ASSERT_EQ(shown[0].fields.size(), 3u);
        EXPECT_EQ(shown[0].fields[0], "lanfeed");
        EXPECT_EQ(shown[0].fields[1], "warning");
        // Dir() is joined to the name with nothing between, so this expected text depends on Dir()
        // ending in its separator.
        EXPECT_EQ(shown[0].fields[2], "can't load " + program.Dir() + test.missingName);
        // Nothing was started: no log file.
        EXPECT_FALSE(std::filesystem::exists(program.LogPath()));
    }
}

TEST(ShellProgram, should_report_a_missing_library_before_taking_the_lock) {
    CProgramUnderTest first(false);
    // LANFEED_BOX_HOLD_MS keeps the first copy's box up for 1500 ms, so the second copy below
    // starts while the first is still running.
    ASSERT_TRUE(StartWatched(first, {}, {{"LANFEED_BOX_HOLD_MS", "1500"}}));
    CShownRecord box = WaitForShown(first, "box");
    ASSERT_EQ(box.kind, "box");
    EXPECT_EQ(box.fields.back(), "can't load " + first.Dir() + "vizize_ze.dll");
    // The lock is still free while the box shows, so the library check runs before the lock is
    // taken.
    EXPECT_FALSE(InstanceLockHeld());

    // While the first box is still up, a second copy says the same, not that
    // another copy runs.
    CProgramUnderTest second(false);
    ASSERT_TRUE(StartWatched(second));
    // The second copy also exits with 0. It gets the load error because the first, stuck at its
    // box, never took the lock.
    EXPECT_EQ(WaitForExitCode(second), 0);
    EXPECT_EQ(WaitForShown(second, "box").fields.back(),
              "can't load " + second.Dir() + "vizize_ze.dll");
    EXPECT_TRUE(first.Running());
    // The first copy ends with 0 once its held box has been dismissed.
    EXPECT_EQ(WaitForExitCode(first), 0);
}

TEST(ShellProgram, should_refuse_a_second_copy_and_leave_the_first_untouched) {
    CProgramUnderTest first;
    ASSERT_TRUE(StartWatched(first));
    ASSERT_EQ(WaitForShown(first, "window").kind, "window");
    ASSERT_TRUE(WaitForUdpPort(69, 10000));

    CProgramUnderTest second;
    ASSERT_TRUE(StartWatched(second));
    // The refused copy exits with 0 after one "already running" warning. Because it has no log
    // file, it started no listener.
    EXPECT_EQ(WaitForExitCode(second), 0);
    std::vector<CShownRecord> shown = ReadShown(second);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "box");
    EXPECT_EQ(shown[0].fields[0], "lanfeed");
    EXPECT_EQ(shown[0].fields[1], "warning");
    EXPECT_NE(shown[0].fields[2].find("already running"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(second.LogPath()));

    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(InstanceLockHeld());
    // The first copy's ports stay bound. The short 1000 ms wait is enough because they were
    // already up before the second copy started.
    EXPECT_TRUE(WaitForUdpPort(69, 1000));
    EXPECT_TRUE(WaitForUdpPort(9978, 1000));
    EXPECT_EQ(first.Stop(), 0);

    // The lock went with the first copy: a new copy starts normally.
    CProgramUnderTest third;
    ASSERT_TRUE(StartWatched(third));
    EXPECT_EQ(WaitForShown(third, "window").kind, "window");
    EXPECT_EQ(third.Stop(), 0);
}

TEST(ShellProgram, should_keep_a_plain_file_argument_in_the_recent_file_list) {
    CProgramUnderTest program;
    program.WriteFile("doc.txt", "any content at all\n");
    std::string document = program.PathOf("doc.txt");
    // The document path is the only argument.
    ASSERT_TRUE(StartWatched(program, {document}));
    CShownRecord window = WaitForShown(program, "window");
    ASSERT_EQ(window.kind, "window") << program.ReadFile("stderr.txt");
    EXPECT_EQ(window.fields[0], kCaption);
    // The path is longer than 30 characters, so the menu shortens it.
    EXPECT_NE(window.fields[2].find("|1 /.../doc.txt|"), std::string::npos) << window.fields[2];
    EXPECT_EQ(program.Stop(), 0);
    // After the stop, the profile holds exactly one section: the recent list, with the full path
    // as File1.
    EXPECT_EQ(program.ReadFile("config/lanfeed.ini"),
              "[Recent File List]\nFile1=" + document + "\n");

    // The next run shows it without being told.
    std::filesystem::remove(program.PathOf("shown.txt"));
    // This start has no arguments, so the menu entry can only come from the profile.
    ASSERT_TRUE(StartWatched(program));
    window = WaitForShown(program, "window");
    EXPECT_NE(window.fields[2].find("|1 /.../doc.txt|"), std::string::npos) << window.fields[2];
    EXPECT_EQ(program.Stop(), 0);
    // The second run keeps the profile as it was: no duplicate entry and no other section added.
    EXPECT_EQ(program.ReadFile("config/lanfeed.ini"),
              "[Recent File List]\nFile1=" + document + "\n");
}

// Command lines whose shell command leaves no running program.
TEST(ShellProgram, should_end_with_code_zero_and_no_services_for_commands_that_leave_no_window) {
    struct Case {
        std::vector<std::string> args;  // "DOC" stands for an existing file
        const char* box;                // expected message box text part, or ""
        bool profileWritten;
    };
    // The order of "-p" and the document does not matter. "/pt" takes three more arguments after
    // the document. A missing document gives the "Failed to open" box but still writes the
    // profile. The unregister spellings differ in case and prefix. Only those leave no profile,
    // and "/unregister" with "-Embedding" shows no box.
    const Case cases[] = {
        {{"-p", "DOC"}, "", true},
        {{"DOC", "/p"}, "", true},
        {{"/pt", "DOC", "printer", "driver", "port"}, "", true},
        {{"-p", "/nonexistent/doc.txt"}, "Failed to open the document.", true},
        {{"/nonexistent/doc.txt"}, "Failed to open the document.", true},
        {{"-dde"}, "", true},
        {{"/Unregister"}, "registration entries have been removed", false},
        {{"-UNREGSERVER"}, "registration entries have been removed", false},
        {{"/unregister", "-Embedding"}, "", false},
    };
    for (const Case& test : cases) {
        CProgramUnderTest program;
        program.WriteFile("doc.txt", "x");
        std::vector<std::string> args;
        std::string joined;
        for (const std::string& arg : test.args) {
            // The real path replaces "DOC" in the arguments, while the trace text keeps "DOC", so
            // the trace reads the same in every run.
            args.push_back(arg == "DOC" ? program.PathOf("doc.txt") : arg);
            joined += arg + " ";
        }
        SCOPED_TRACE(joined);
        ASSERT_TRUE(StartWatched(program, args));
        EXPECT_EQ(WaitForExitCode(program), 0);
        std::vector<CShownRecord> shown = ReadShown(program);
        std::string boxes;
        for (const CShownRecord& record : shown) {
            // Every record must be a box. A window record means the command started the program
            // normally, which fails the case.
            EXPECT_EQ(record.kind, "box") << "a window was shown";
            if (record.kind == "box") {
                EXPECT_EQ(record.fields[1], "warning");
                boxes += record.fields[2];
            }
        }
        // An empty test.box means no box is expected. Its first character decides which branch
        // runs.
        if (*test.box) {
            EXPECT_EQ(shown.size(), 1u);
            EXPECT_NE(boxes.find(test.box), std::string::npos) << boxes;
        } else {
            EXPECT_TRUE(shown.empty()) << boxes;
        }
        // No service ran: the TFTP listener would have made the log file.
        EXPECT_FALSE(std::filesystem::exists(program.LogPath()));
        // Only the unregister cases leave no profile. Every other case writes one, even when the
        // document fails to open.
        EXPECT_EQ(std::filesystem::exists(program.ConfigDir() + "lanfeed.ini"),
                  test.profileWritten);
    }
}

TEST(ShellProgram, should_run_normally_when_started_for_embedding_or_automation) {
    // Both marks still bring up the main window, and Stop ends each run with 0.
    for (const char* mark : {"-Embedding", "/AUTOMATION"}) {
        CProgramUnderTest program;
        ASSERT_TRUE(StartWatched(program, {mark}));
        CShownRecord window = WaitForShown(program, "window");
        EXPECT_EQ(window.kind, "window") << mark;
        EXPECT_EQ(program.Stop(), 0) << mark;
    }
}
