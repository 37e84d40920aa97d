// A service whose UDP port another program holds: the real program shows the
// "msg" box, and once it is dismissed ends with status 0 without its orderly
// shutdown; the other service runs while the box is up, and what it logged
// reaches the log file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "lang/resource_ids.h"
#include "tests/shell/shell_program_support.h"
#include "tests/support/lang_strings.h"
#include "tests/support/log_messages.h"
#include "tests/support/program_under_test.h"
#include "tests/support/udp_peer.h"

namespace {

// One run of the test: the UDP port another socket takes before the program starts, the library
// string the box must show, and whether port 69 stays free so a download can run while the box is
// up.
struct PortCase {
    uint16_t heldPort;
    uint32_t messageId;
    bool bFetchWhileBoxShows;  // the TFTP service is up meanwhile
};

// Gives -1 when the library string could not be built, so a missing text can never pass a check
// that expects a count of 1.
int CountOf(const std::vector<std::string>& messages, const std::optional<std::string>& text) {
    return text ? static_cast<int>(std::count(messages.begin(), messages.end(), *text)) : -1;
}

TEST(ServicePortTaken, shows_the_msg_box_keeps_the_log_and_ends_with_status_zero) {
    const PortCase cases[] = {
        {69, IDS_PORT69_FAILED, false},
        {9978, IDS_PORT9978_FAILED, true},
    };
    for (const PortCase& test : cases) {
        SCOPED_TRACE("port " + std::to_string(test.heldPort));
        // The socket keeps the port taken until Reset below, after the program has exited, so the
        // program meets the taken port for its whole run.
        CSocket holder = HoldUdpPort(test.heldPort);
        ASSERT_TRUE(holder.IsOpen());
        CProgramUnderTest program;
        // The dismiss file does not exist yet; the test creates it further down to let the box
        // close, so the box stays up for every check made before that.
        const std::string dismiss = program.PathOf("dismiss");
        // With options refused, TFTP sends 512-byte blocks, so 5000 bytes take ten data packets,
        // the last one 392 bytes long.
        const std::string content(5000, 'f');
        program.WriteFile("fw.bin", content);
        ASSERT_TRUE(StartWatched(program, {}, {{"LANFEED_BOX_HOLD_UNTIL", dismiss}}));

        CShownRecord box = WaitForShown(program, "box");
        // WaitForShown returns an empty record on timeout, so this size check reports a missing
        // box instead of indexing past the end.
        ASSERT_EQ(box.fields.size(), 3u) << "no message box appeared";
        EXPECT_EQ(box.fields[0], "msg");
        EXPECT_EQ(box.fields[1], "none");
        std::optional<std::string> text = LibraryString(test.messageId);
        ASSERT_TRUE(text);
        EXPECT_EQ(box.fields[2], *text);

        if (test.bFetchWhileBoxShows) {
            ASSERT_TRUE(WaitForUdpPort(69, 10000)) << "the TFTP service did not start";
            std::string output;
            int status = RunCommand("curl -s --tftp-no-options -o " + program.PathOf("got.bin") +
                                        " tftp://127.0.0.1/fw.bin",
                                    &output, 30000);
            EXPECT_EQ(status, 0) << output;
            EXPECT_EQ(program.ReadFile("got.bin"), content);
        }
        // Still running here shows that the box, not an early exit, is what holds the program.
        EXPECT_TRUE(program.Running()) << "the program ended before the box was dismissed";
        program.WriteFile("dismiss", "");

        // Stays -1 if the wait times out, so the status check below fails as well.
        int exitCode = -1;
        EXPECT_TRUE(program.WaitForExit(15000, &exitCode)) << "the program kept running";
        EXPECT_EQ(exitCode, 0);
        holder.Reset();

        // Nothing ran down under live threads on the way out.
        EXPECT_EQ(program.ReadFile("stderr.txt").find("QObject"), std::string::npos)
            << program.ReadFile("stderr.txt");
        if (test.bFetchWhileBoxShows) {
            std::vector<std::string> messages = LogMessages(program.ReadLog());
            const std::string path = program.PathOf("fw.bin");
            // Each line must be logged exactly once, and the served file is named in the log by
            // its full path.
            EXPECT_EQ(CountOf(messages, FormatLibraryString(IDS_REQUEST_TAKEN, "127.0.0.1")), 1)
                << program.ReadLog();
            EXPECT_EQ(CountOf(messages, FormatLibraryString(IDS_SENDING, path.c_str())), 1);
            EXPECT_EQ(CountOf(messages, FormatLibraryString(IDS_TRANSFER_DONE, path.c_str())), 1);
        }
    }
}

}  // namespace
