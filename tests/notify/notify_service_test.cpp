// The notification service of the real program, driven by a device socket on
// loopback: the answers on port 9978 and the lines in the log file.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>

#include "lang/resource_ids.h"
#include "tests/shell/shell_program_support.h"
#include "tests/support/notify_peer.h"
#include "tests/support/program_under_test.h"

namespace {

constexpr char kPeer[] = "127.0.0.1";
constexpr uint16_t kNotifyPort = 9978;

const Bytes kImagePresent = {'M', 'V', 'R', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kImageAbsent(20, 0);

// The lines expected in the log, in order. A string missing from the
// language library fails the test: its lines could not be checked.
class CExpectedLog {
  public:
    void Add(std::optional<std::string> text) {
        EXPECT_TRUE(text) << "the language library lacks a string of this service";
        if (!text) {
            m_bComplete = false;
            return;
        }
        m_lines.push_back(*text);
    }
    void AddQuery() { Add(ExpectedText(IDS_NOTIFY_QUERY, kPeer)); }

    // Compares with the log's lines that carry one of the expected texts
    // (the TFTP service logs lines of its own in between).
    void Check(const std::string& logText) const {
        ASSERT_TRUE(m_bComplete) << "log text not checked: the language library lacks a string";
        std::set<std::string> known(m_lines.begin(), m_lines.end());
        std::vector<std::string> logged;
        for (const std::string& message : LogMessages(logText)) {
            if (known.count(message)) {
                logged.push_back(message);
            }
        }
        EXPECT_EQ(logged, m_lines) << "whole log:\n" << logText;
    }

  private:
    std::vector<std::string> m_lines;
    bool m_bComplete = true;
};

class NotifyService : public testing::Test {
  protected:
    void StartProgram() {
        ASSERT_TRUE(m_program.Start());
        ASSERT_TRUE(WaitForUdpPort(kNotifyPort, 10000)) << "port 9978 never bound";
        // Lines logged before the activity log is up are dropped; the TFTP
        // listener brings the log up before it binds port 69.
        ASSERT_TRUE(WaitForUdpPort(69, 10000)) << "port 69 never bound";
    }
    void StopProgramAndCheckLog() {
        ASSERT_EQ(m_program.Stop(), 0);
        m_expected.Check(m_program.ReadLog());
    }

    // Sends `datagram` from the device and checks that nothing answers it: once
    // the probe's own request is answered, nothing may wait at the device.
    void ExpectNoReplyTo(const Bytes& datagram) {
        ASSERT_TRUE(m_device.Send(datagram));
        ASSERT_TRUE(WaitUntilHandled(m_probe)) << "the service stopped answering";
        EXPECT_FALSE(m_device.HasPending()) << "a datagram was answered that must not be";
        m_expected.AddQuery();  // the probe's own line
    }

    // Sends a type-0 request and returns the answer received from port 9978.
    Bytes Query() {
        EXPECT_TRUE(m_device.Send(MakeNotifyPacket(0, 0)));
        Bytes answer;
        uint16_t fromPort = 0;
        EXPECT_TRUE(m_device.Receive(&answer, &fromPort, 5000)) << "no answer to type 0";
        EXPECT_EQ(fromPort, kNotifyPort);
        m_expected.AddQuery();
        return answer;
    }

    CProgramUnderTest m_program;
    CNotifyPeer m_device;
    CNotifyPeer m_probe;
    CExpectedLog m_expected;
};

enum class EReply { None, Present, Absent };

struct TypeCase {
    const char* name;
    Bytes datagram;
    bool bImage;
    EReply reply;
    uint32_t stringId;
    int argCount;  // 1: peer; 2: peer, value; 3: peer, type, value
    uint32_t loggedType;
    int32_t loggedValue;
};

TEST_F(NotifyService, answers_and_logs_each_type_as_its_table_row_says) {
    const TypeCase cases[] = {
        {"query with the image", MakeNotifyPacket(0, 0), true, EReply::Present, IDS_NOTIFY_QUERY, 1,
         0, 0},
        {"query without the image", MakeNotifyPacket(0, 99), false, EReply::Absent,
         IDS_NOTIFY_QUERY, 1, 0, 0},
        {"type 1", MakeNotifyPacket(1, 5), false, EReply::None, IDS_NOTIFY_TYPE1, 1, 1, 5},
        {"type 2", MakeNotifyPacket(2, 5), false, EReply::None, IDS_NOTIFY_TYPE2, 1, 2, 5},
        {"type 6", MakeNotifyPacket(6, 5), false, EReply::None, IDS_NOTIFY_TYPE6, 1, 6, 5},
        {"type 7 shows its second string", MakeNotifyPacket(7, 5), false, EReply::None,
         IDS_NOTIFY_TYPE7, 1, 7, 5},
        {"type 8", MakeNotifyPacket(8, 12345), false, EReply::None, IDS_NOTIFY_TYPE8, 2, 8, 12345},
        {"type 9 negative value", MakeNotifyPacket(9, 0xFFFFFFFE), true, EReply::None,
         IDS_NOTIFY_TYPE9, 2, 9, -2},
        {"type 3 value 7", MakeNotifyPacket(3, 7), false, EReply::None, IDS_NOTIFY_OTHER, 3, 3, 7},
        {"type 5", MakeNotifyPacket(5, 0), false, EReply::None, IDS_NOTIFY_OTHER, 3, 5, 0},
        {"type 10", MakeNotifyPacket(10, 1), false, EReply::None, IDS_NOTIFY_OTHER, 3, 10, 1},
        {"type 0xFFFFFFFF", MakeNotifyPacket(0xFFFFFFFF, 0x7FFFFFFF), false, EReply::None,
         IDS_NOTIFY_OTHER, 3, 0xFFFFFFFF, 0x7FFFFFFF},
        {"type 1 sent big-endian", MakeNotifyPacket(htonl(1), 4), false, EReply::None,
         IDS_NOTIFY_OTHER, 3, 0x01000000, 4},
        {"type 8 value sent big-endian", MakeNotifyPacket(8, htonl(1)), false, EReply::None,
         IDS_NOTIFY_TYPE8, 2, 8, 0x01000000},
    };
    StartProgram();
    for (const TypeCase& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.bImage) {
            m_program.WriteFile("imgfile.bin", "image");
        } else {
            std::filesystem::remove(m_program.PathOf("imgfile.bin"));
        }
        switch (test.argCount) {
            case 1:
                m_expected.Add(ExpectedText(test.stringId, kPeer));
                break;
            case 2:
                m_expected.Add(ExpectedText(test.stringId, kPeer, test.loggedValue));
                break;
            default:
                m_expected.Add(
                    ExpectedText(test.stringId, kPeer, test.loggedType, test.loggedValue));
                break;
        }
        if (test.reply == EReply::None) {
            ExpectNoReplyTo(test.datagram);
            continue;
        }
        ASSERT_TRUE(m_device.Send(test.datagram));
        Bytes answer;
        uint16_t fromPort = 0;
        ASSERT_TRUE(m_device.Receive(&answer, &fromPort, 5000)) << "no answer";
        EXPECT_EQ(fromPort, kNotifyPort);
        EXPECT_EQ(answer, test.reply == EReply::Present ? kImagePresent : kImageAbsent);
    }
    StopProgramAndCheckLog();

    // 57688 would have been overwritten before it was logged; it never shows.
    std::optional<std::string> hidden = ExpectedText(IDS_NOTIFY_TYPE7_HIDDEN, kPeer);
    std::optional<std::string> shown = ExpectedText(IDS_NOTIFY_TYPE7, kPeer);
    ASSERT_TRUE(hidden && shown) << "the language library lacks string 57688 or 57689";
    if (*hidden != *shown) {
        std::vector<std::string> messages = LogMessages(m_program.ReadLog());
        EXPECT_EQ(std::count(messages.begin(), messages.end(), *hidden), 0);
    }
}

struct MalformedCase {
    const char* name;
    Bytes datagram;
    bool bTooLong;  // logged as a failed receive, else as a wrong magic
};

Bytes Resized(Bytes bytes, std::size_t length) {
    bytes.resize(length, 0);
    return bytes;
}

TEST_F(NotifyService, leaves_unanswered_and_logs_datagrams_that_are_no_packet) {
    const Bytes query = MakeNotifyPacket(0, 0);
    const MalformedCase cases[] = {
        {"wrong magic", MakeNotifyPacket(0, 0, 0x5552564D), false},
        {"magic in network order", MakeNotifyPacket(0, 0, 0x4D565254), false},
        {"21 bytes with the magic", Resized(query, 21), true},
        {"a long datagram", Resized(query, 1400), true},
        {"19 bytes with the magic", Resized(query, 19), false},
        {"the magic alone", Resized(query, 4), false},
        {"empty datagram", Bytes{}, false},
    };
    m_program.WriteFile("imgfile.bin", "image");
    StartProgram();
    for (const MalformedCase& test : cases) {
        SCOPED_TRACE(test.name);
        // A whole query first, so that a short datagram finds its bytes in the
        // receive buffer: they must not complete it.
        EXPECT_EQ(Query(), kImagePresent);
        m_expected.Add(test.bTooLong ? ExpectedText(IDS_RECVFROM_FAILED, EMSGSIZE)
                                     : ExpectedText(IDS_BAD_MAGIC));
        ExpectNoReplyTo(test.datagram);
    }
    StopProgramAndCheckLog();
}

TEST_F(NotifyService, tests_for_the_image_afresh_on_each_query) {
    StartProgram();
    EXPECT_EQ(Query(), kImageAbsent);
    m_program.WriteFile("imgfile.bin", "");
    EXPECT_EQ(Query(), kImagePresent) << "an empty file is present";
    std::filesystem::remove(m_program.PathOf("imgfile.bin"));
    EXPECT_EQ(Query(), kImageAbsent);
    std::filesystem::create_directory(m_program.PathOf("imgfile.bin"));
    EXPECT_EQ(Query(), kImageAbsent) << "a directory is no image";
    std::filesystem::remove(m_program.PathOf("imgfile.bin"));
    // A FIFO opens without a writer here; it must not hold up the service.
    ASSERT_EQ(mkfifo(m_program.PathOf("imgfile.bin").c_str(), 0644), 0);
    EXPECT_EQ(Query(), kImagePresent);
    StopProgramAndCheckLog();
}

TEST_F(NotifyService, answers_each_device_at_its_own_port) {
    m_program.WriteFile("imgfile.bin", "image");
    StartProgram();
    CNotifyPeer other;
    ASSERT_TRUE(m_device.Send(MakeNotifyPacket(0, 0)));
    ASSERT_TRUE(other.Send(MakeNotifyPacket(0, 0)));
    for (const CNotifyPeer* peer : {&m_device, &other}) {
        Bytes answer;
        ASSERT_TRUE(peer->Receive(&answer, nullptr, 5000));
        EXPECT_EQ(answer, kImagePresent);
        EXPECT_FALSE(peer->HasPending());
    }
    m_expected.AddQuery();
    m_expected.AddQuery();
    StopProgramAndCheckLog();
}

TEST_F(NotifyService, logs_a_formatted_line_without_reading_it_as_a_format_again) {
    std::filesystem::copy_file(LANFEED_PERCENT_LANG, m_program.PathOf("percent_lang.dll"));
    m_program.WriteFile("lanfeed.ini", "[lang]\nrc=percent_lang.dll\n");
    StartProgram();
    ExpectNoReplyTo(MakeNotifyPacket(1, 0));
    ASSERT_EQ(m_program.Stop(), 0);
    std::vector<std::string> messages = LogMessages(m_program.ReadLog());
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "127.0.0.1: 50%d done"), 1)
        << m_program.ReadLog();
}

}  // namespace
