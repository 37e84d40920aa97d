// The log file's name, derived from the program's path.
#include <gtest/gtest.h>

#include <string>

#include "log/log_file_path.h"
#include "platform/program_path.h"

TEST(LogFilePath, replaces_what_follows_the_last_dot_of_the_file_name) {
    struct Case {
        const char* program;
        const char* expected;
    };
    const Case cases[] = {
        {"/net/server.exe", "/net/server.log"},
        {"/tools.new/server.exe", "/tools.new/server.log"},
        {"/opt/lanfeed/lanfeed", "/opt/lanfeed/lanfeed.log"},
        {"/tools.new/server", "/tools.new/server.log"},
        {"/a/b.c.d", "/a/b.c.log"},
        {"/a/name.", "/a/name.log"},
        {"/a/.hidden", "/a/.log"},
        {"relative.bin", "relative.log"},
    };
    for (const Case& c : cases) {
        char out[260] = "garbage";
        EXPECT_TRUE(MakeLogFilePath(c.program, out, sizeof out)) << c.program;
        EXPECT_STREQ(out, c.expected) << c.program;
    }
}

TEST(LogFilePath, the_file_name_follows_the_last_separator_of_the_system) {
    const std::string sep(1, kPathSeparator);
    char out[260] = "garbage";
    // The program's directory as the system writes it, with a dot in a folder.
    const std::string program = "C:" + sep + "tools.new" + sep + "server";
    EXPECT_TRUE(MakeLogFilePath(program.c_str(), out, sizeof out));
    EXPECT_EQ(std::string(out), program + ".log");
    // A backslash separates folders on Windows only; elsewhere it is part of
    // the file name, and the dot before it ends the stem.
    EXPECT_TRUE(MakeLogFilePath("/x/tools.new\\server", out, sizeof out));
    EXPECT_STREQ(out, IsPathSeparator('\\') ? "/x/tools.new\\server.log" : "/x/tools.log");
}

TEST(LogFilePath, refuses_what_does_not_fit_or_is_empty) {
    struct Case {
        std::string program;
        bool fits;
    };
    const std::string dir = "/" + std::string(250, 'd') + "/";
    const Case cases[] = {
        {"", false},
        {dir + "a.b", true},      // the log path has 257 characters
        {dir + "abcd.b", false},  // 260 characters and the terminator
        {dir + "abc.b", true},    // 259 characters: just fits
        {dir + "abcdef", false},  // ".log" appended overflows
    };
    for (const Case& c : cases) {
        char out[260] = "garbage";
        EXPECT_EQ(MakeLogFilePath(c.program.c_str(), out, sizeof out), c.fits) << c.program;
        if (!c.fits) {
            EXPECT_STREQ(out, "");
        } else {
            EXPECT_EQ(std::string(out).size(), c.program.rfind('.') + 4);
        }
    }
}
