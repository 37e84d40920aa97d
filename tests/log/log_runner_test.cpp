// The activity log in a real process of its own: the log file beside the
// program, appended to across runs, the rows written when the window closes,
// lines logged after that.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/log/log_test_support.h"
#include "tests/support/program_under_test.h"

namespace {

// Copies the runner into `dir` under `name`.
std::string PlaceRunner(const std::string& dir, const std::string& name) {
    // The case's directory, such as "dotted.dir/", is made before the copy because copy_file does
    // not create missing parent folders; an existing directory is left as it is.
    std::filesystem::create_directories(dir);
    std::string path = dir + name;
    // overwrite_existing lets a later placement under the same path replace the copy instead of
    // failing. The log file is named after this copy's path, so the name given here decides which
    // log file the runner appends to.
    std::filesystem::copy_file(LOG_RUNNER_PATH, path,
                               std::filesystem::copy_options::overwrite_existing);
    return path;
}

// Runs the runner with TAG, LINES_BEFORE and LINES_AFTER as its three arguments, its path in
// single quotes so a folder name with spaces stays one word, waiting at most 60000 ms. A nonzero
// status fails the current test with the command's output shown, and is returned.
int RunRunner(const std::string& runner, const std::string& tag, int before, int after) {
    std::string output;
    int status = RunCommand(
        "'" + runner + "' " + tag + " " + std::to_string(before) + " " + std::to_string(after),
        &output, 60000);
    EXPECT_EQ(status, 0) << output;
    return status;
}

// Reads the whole file, expects it to split into well-formed records, expects each record to be a
// stamped log line, and returns each with its 22-character "[YYYY-MM-DD hh:mm:ss] " stamp cut off;
// a record shorter than 22 fails the check and is kept whole.
std::vector<std::string> Messages(const std::string& logPath) {
    bool wellFormed = false;
    std::vector<std::string> records = SplitRecords(ReadWholeFile(logPath), &wellFormed);
    EXPECT_TRUE(wellFormed);
    std::vector<std::string> messages;
    for (const std::string& record : records) {
        EXPECT_TRUE(IsLogLine(record, record.size() >= 22 ? record.substr(22) : "")) << record;
        messages.push_back(record.size() >= 22 ? record.substr(22) : record);
    }
    return messages;
}

}  // namespace

// Two runs of one copy must leave the first run's lines followed by the second's, so the file is
// appended to. The second case has a dot in the folder and an extension on the program:
// "runner.bin" gives "runner.log", not a name cut at the folder's dot.
TEST(LogRunner, two_runs_append_to_the_file_named_after_the_program) {
    CTempDir temp;
    struct Case {
        const char* dir;
        const char* program;
        const char* log;
    };
    const Case cases[] = {
        {"plain/", "runner", "runner.log"},
        {"dotted.dir/", "runner.bin", "runner.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        std::string runner = PlaceRunner(temp.Path() + c.dir, c.program);
        std::string logPath = temp.Path() + c.dir + c.log;
        RunRunner(runner, "first", 2, 0);
        RunRunner(runner, "second", 3, 0);
        EXPECT_EQ(Messages(logPath),
                  (std::vector<std::string>{"first before 0", "first before 1", "second before 0",
                                            "second before 1", "second before 2"}));
    }
}

TEST(LogRunner, closing_writes_the_rows_held_and_later_lines_follow) {
    struct Case {
        int before;
        int after;
        size_t expected;
    };
    // {2100, 3, 2103} logs more than the 2049 rows the store holds, so some lines reach the file
    // in a batch before the window closes and the rest at the close, with the 3 later lines after
    // them; {0, 0, 0} still needs an empty file to exist.
    const Case cases[] = {{10, 0, 10}, {0, 0, 0}, {4, 1, 5}, {2100, 3, 2103}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " before, " << c.after << " after");
        CTempDir temp;
        std::string runner = PlaceRunner(temp.Path(), "runner");
        RunRunner(runner, "run", c.before, c.after);
        std::string logPath = temp.Path() + "runner.log";
        struct stat info {};
        ASSERT_EQ(stat(logPath.c_str(), &info), 0) << "the log file is created at start";
        std::vector<std::string> messages = Messages(logPath);
        ASSERT_EQ(messages.size(), c.expected);
        for (int i = 0; i < c.before; ++i) {
            EXPECT_EQ(messages[static_cast<size_t>(i)], "run before " + std::to_string(i));
        }
        for (int i = 0; i < c.after; ++i) {
            EXPECT_EQ(messages[static_cast<size_t>(c.before + i)],
                      "run after " + std::to_string(i));
        }
    }
}

TEST(LogProgram, the_real_program_appends_its_lines_to_lanfeed_log_run_after_run) {
    CProgramUnderTest program;
    std::vector<std::string> firstRun;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "first run" : "second run");
        ASSERT_TRUE(program.Start());
        // UDP port 69 answering shows the TFTP listener has started, and its start is what puts at
        // least one line in the log.
        ASSERT_TRUE(WaitForUdpPort(69, 10000));
        ASSERT_EQ(program.Stop(), 0);
        bool wellFormed = false;
        std::vector<std::string> records = SplitRecords(program.ReadLog(), &wellFormed);
        EXPECT_TRUE(wellFormed);
        for (const std::string& record : records) {
            EXPECT_TRUE(IsLogLine(record, record.size() >= 22 ? record.substr(22) : "")) << record;
        }
        if (run == 0) {
            // At least the listener's start is logged, and written at the close.
            ASSERT_FALSE(records.empty());
            firstRun = records;
        } else {
            ASSERT_GT(records.size(), firstRun.size());
            // The second run's records must begin with exactly the first run's records, in order,
            // so nothing was rewritten or lost.
            EXPECT_TRUE(std::equal(firstRun.begin(), firstRun.end(), records.begin()));
        }
    }
}
