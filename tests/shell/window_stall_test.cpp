// The services of the real program while its window cannot keep up: the
// user-interface thread held up by the box clicker (offscreen and with a real
// window on an X server), and the X server itself stopped, as a hung X or VNC
// connection looks. Devices that fetch files and ask on the notification port
// meanwhile get every answer at once, byte for byte; no line of the activity
// log is lost, doubled or moved, in the window as in the log file.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/shell/shell_program_support.h"
#include "tests/shell/x_server.h"
#include "tests/support/lang_strings.h"
#include "tests/support/log_messages.h"
#include "tests/support/notify_peer.h"
#include "tests/support/program_under_test.h"
#include "tests/support/test_content.h"
#include "tests/support/udp_peer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kNotifyPort = 9978;

long long MsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// A TFTP client from Debian's packages, as a command line that fetches `name`
// into `out` from the program on loopback.
struct CClient {
    const char* name;
    std::string (*command)(const std::string& name, const std::string& out);
};

const CClient kTftpHpa{"tftp-hpa", [](const std::string& name, const std::string& out) {
                           return "tftp 127.0.0.1 -m octet -c get " + name + " '" + out + "'";
                       }};
const CClient kCurl{"curl", [](const std::string& name, const std::string& out) {
                        return "curl -s -o '" + out + "' tftp://127.0.0.1/" + name;
                    }};
const CClient kCurlNoOptions{
    "curl --tftp-no-options", [](const std::string& name, const std::string& out) {
        return "curl -s --tftp-no-options -o '" + out + "' tftp://127.0.0.1/" + name;
    }};

// Sizes of the served files: an empty file and one short block (both sent
// whole in DATA 1), a file ending on a block boundary, and files of many
// blocks.
constexpr std::size_t kFileSizes[] = {0, 700, 1024, 100 * 1024, 250 * 1024 + 3};

// One fetch of a file of its own, so that its completion line is its own too.
struct CFetch {
    const CClient* client = nullptr;
    std::string file;
    std::string out;
    std::string content;
    Clock::time_point started;
    Clock::time_point ended;
    int status = -1;
    std::string output;
};

// Puts the file of fetch `index` beside the program and plans its fetch: even
// indexes by tftp-hpa, odd ones by curl, every other of them without options.
CFetch PlanFetch(const CProgramUnderTest& program, int index) {
    CFetch fetch;
    fetch.client = index % 2 == 0 ? &kTftpHpa : index % 4 == 1 ? &kCurl : &kCurlNoOptions;
    fetch.file = "file-" + std::to_string(index) + ".bin";
    fetch.out = program.PathOf("got-" + std::to_string(index) + ".bin");
    fetch.content = MakeContent(kFileSizes[static_cast<std::size_t>(index) % std::size(kFileSizes)],
                                static_cast<uint32_t>(index) + 1);
    program.WriteFile(fetch.file, fetch.content);
    return fetch;
}

void RunFetch(CFetch* fetch) {
    fetch->started = Clock::now();
    fetch->status =
        RunCommand(fetch->client->command(fetch->file, fetch->out), &fetch->output, 30000);
    fetch->ended = Clock::now();
}

// A fetch that ended well: the client's status and every byte of the file
// (tftp-hpa ends with 0 even after an ERROR, so the bytes decide).
testing::AssertionResult FetchedWhole(const CFetch& fetch) {
    if (fetch.status != 0) {
        return testing::AssertionFailure() << fetch.client->name << " ended with " << fetch.status
                                           << " fetching " << fetch.file << ": " << fetch.output;
    }
    if (ReadWholeFile(fetch.out) != fetch.content) {
        return testing::AssertionFailure() << fetch.client->name << " got other bytes than the "
                                           << fetch.content.size() << " of " << fetch.file;
    }
    return testing::AssertionSuccess();
}

// A type-0 query from a device at an address of its own (127.0.0.x), so that
// its log line is its own too.
struct CQuery {
    std::string address;
    Clock::time_point sent;
    Clock::time_point answered;
    bool bAnswered = false;
    Bytes answer;
};

// Sends the query and waits until `deadline` for its answer.
void Ask(CQuery* query, Clock::time_point deadline) {
    CUdpPeer device(kNotifyPort, query->address.c_str());
    query->sent = Clock::now();
    if (!device.Send(MakeNotifyPacket(0, 0))) {
        return;
    }
    const int waitMs = static_cast<int>(std::max<long long>(MsBetween(Clock::now(), deadline), 1));
    query->bAnswered = device.Receive(&query->answer, nullptr, waitMs);
    query->answered = Clock::now();
}

// The answer to a query while imgfile.bin lies beside the program.
Bytes PresentReply() {
    Bytes reply(20, 0);
    reply[0] = 'M';
    reply[1] = 'V';
    reply[2] = 'R';
    reply[3] = 'T';
    return reply;
}

// Answered with the presence reply within `limitMs` of `from`.
testing::AssertionResult AnsweredWithin(const CQuery& query, Clock::time_point from,
                                        long long limitMs) {
    if (!query.bAnswered) {
        testing::AssertionResult result = testing::AssertionFailure();
        result << "the query from " << query.address;
        if (from != query.sent) {
            result << ", sent " << MsBetween(from, query.sent) << " ms after the start,";
        }
        return result << " got no answer within " << MsBetween(query.sent, query.answered) << " ms";
    }
    if (query.answer != PresentReply()) {
        return testing::AssertionFailure() << "the query from " << query.address
                                           << " got another answer than \"image present\"";
    }
    if (MsBetween(from, query.answered) > limitMs) {
        return testing::AssertionFailure()
               << "the query from " << query.address << " was answered "
               << MsBetween(from, query.answered) << " ms after the start, not within " << limitMs;
    }
    return testing::AssertionSuccess();
}

// The lines a run's fetches and queries must leave in the log, each with the
// number of times it must be there.
std::map<std::string, int> ExpectedLines(const CProgramUnderTest& program,
                                         const std::vector<CFetch>& fetches,
                                         const std::vector<CQuery>& queries) {
    std::map<std::string, int> expected;
    auto add = [&](const std::optional<std::string>& text) {
        EXPECT_TRUE(text) << "the language library lacks a line";
        if (text) {
            ++expected[*text];
        }
    };
    for (const CFetch& fetch : fetches) {
        add(FormatLibraryString(IDS_REQUEST_TAKEN, "127.0.0.1"));
        add(FormatLibraryString(IDS_SENDING, program.PathOf(fetch.file).c_str()));
        add(FormatLibraryString(IDS_TRANSFER_DONE, program.PathOf(fetch.file).c_str()));
    }
    for (const CQuery& query : queries) {
        add(FormatLibraryString(IDS_NOTIFY_QUERY, query.address.c_str()));
    }
    return expected;
}

// Each expected message as often as expected among `messages`.
testing::AssertionResult HoldsExactly(const std::vector<std::string>& messages,
                                      const std::map<std::string, int>& expected) {
    std::map<std::string, int> counts;
    for (const std::string& message : messages) {
        if (expected.count(message)) {
            ++counts[message];
        }
    }
    testing::AssertionResult result = testing::AssertionSuccess();
    for (const auto& [text, times] : expected) {
        if (counts[text] != times) {
            if (result) {
                result = testing::AssertionFailure();
            }
            result << "\n\"" << text << "\" " << counts[text] << " times, not " << times;
        }
    }
    return result;
}

// Each fetch's lines in the order its transfer logged them: the line that it
// is sent before the line that it was sent completely.
testing::AssertionResult InFetchOrder(const std::vector<std::string>& messages,
                                      const CProgramUnderTest& program,
                                      const std::vector<CFetch>& fetches) {
    for (const CFetch& fetch : fetches) {
        const std::string path = program.PathOf(fetch.file);
        const auto sending = FormatLibraryString(IDS_SENDING, path.c_str());
        const auto done = FormatLibraryString(IDS_TRANSFER_DONE, path.c_str());
        if (!sending || !done) {
            return testing::AssertionFailure() << "the language library lacks a line";
        }
        const auto sendingAt = std::find(messages.begin(), messages.end(), *sending);
        const auto doneAt = std::find(messages.begin(), messages.end(), *done);
        if (sendingAt > doneAt) {
            return testing::AssertionFailure()
                   << "\"" << *done << "\" comes before \"" << *sending << "\"";
        }
    }
    return testing::AssertionSuccess();
}

// The message of a log line: the line without its 22-character timestamp.
std::vector<std::string> MessagesOf(const std::vector<std::string>& lines) {
    std::vector<std::string> messages;
    for (const std::string& line : lines) {
        messages.push_back(line.size() >= 22 ? line.substr(22) : line);
    }
    return messages;
}

// The box clicker's records so far, each split at its first tab; a line the
// clicker is still writing (no line end yet) is left for the next look.
std::vector<std::pair<std::string, std::string>> WholeRecords(const CProgramUnderTest& program) {
    std::string text = program.ReadFile("shown.txt");
    text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    std::vector<std::pair<std::string, std::string>> records;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        records.emplace_back(line.substr(0, tab),
                             tab == std::string::npos ? std::string() : line.substr(tab + 1));
    }
    return records;
}

class CWindowStallTest : public testing::Test {
  protected:
    // Starts the program with the box clicker, on an X server of the test's
    // own or on the offscreen platform, and waits for its window and ports.
    void Start(bool onXServer) {
        std::map<std::string, std::string> env = {
            {"LANFEED_STALL_WHEN", m_program.PathOf("stall.req")},
            {"LANFEED_STALL_MS", std::to_string(kStallMs)},
            {"LANFEED_ROWS_WHEN", m_program.PathOf("rows.req")},
        };
        if (onXServer) {
            m_xServer = std::make_unique<CXServer>();
            ASSERT_FALSE(m_xServer->Display().empty())
                << "Xvfb did not start (tools/install-deps.sh --tests)";
            m_program.UnsetOnStart({"WAYLAND_DISPLAY", "XDG_SESSION_TYPE"});
            env["QT_QPA_PLATFORM"] = "xcb";
            env["DISPLAY"] = m_xServer->Display();
        } else {
            m_program.UnsetOnStart({"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"});
            env["QT_QPA_PLATFORM"] = "offscreen";
        }
        // Present, so that every query is answered "image present".
        m_program.WriteFile("imgfile.bin", MakeContent(3000, 99));
        ASSERT_TRUE(StartWatched(m_program, {}, env));
        ASSERT_EQ(WaitForShown(m_program, "window").kind, "window")
            << m_program.ReadFile("stderr.txt");
        ASSERT_TRUE(WaitForUdpPort(69, 10000));
        ASSERT_TRUE(WaitForUdpPort(kNotifyPort, 10000));
    }

    // Asks the box clicker for the log list's rows; returns where its answer
    // will start among the records.
    std::size_t AskForLogRows() {
        // One request at a time: the clicker answers a file that is there.
        const Clock::time_point deadline = Clock::now() + 10s;
        while (LogRowsAsked() && Clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        const std::size_t from = WholeRecords(m_program).size();
        m_program.WriteFile("rows.req", "");
        return from;
    }
    bool LogRowsAsked() const { return std::filesystem::exists(m_program.PathOf("rows.req")); }

    // The rows of the answer that starts at record `from`, or nothing when
    // none came within `timeout`.
    std::optional<std::vector<std::string>> LogRowsAnswered(std::size_t from,
                                                            Clock::duration timeout) {
        const Clock::time_point deadline = Clock::now() + timeout;
        do {
            auto records = WholeRecords(m_program);
            std::vector<std::string> rows;
            for (std::size_t i = from; i < records.size(); ++i) {
                if (records[i].first == "logrow") {
                    rows.push_back(records[i].second);
                } else if (records[i].first == "logrows") {
                    if (records[i].second == "-1") {
                        ADD_FAILURE() << "the clicker found no log list in the window";
                        return rows;
                    }
                    EXPECT_EQ(records[i].second, std::to_string(rows.size()))
                        << "the clicker recorded another number of rows than it listed";
                    return rows;
                }
            }
            std::this_thread::sleep_for(5ms);
        } while (Clock::now() < deadline);
        return std::nullopt;
    }

    // The log list's rows once it shows every expected line and then no
    // more rows come (the screen catches up with the log on a timer).
    std::vector<std::string> SettledLogRows(const std::map<std::string, int>& expected) {
        std::vector<std::string> last;
        bool bHadAll = false;
        const Clock::time_point deadline = Clock::now() + 15s;
        while (Clock::now() < deadline) {
            std::optional<std::vector<std::string>> rows = LogRowsAnswered(AskForLogRows(), 5s);
            if (!rows) {
                ADD_FAILURE() << "the box clicker did not list the log's rows";
                return last;
            }
            const bool bHasAll = HoldsExactly(MessagesOf(*rows), expected);
            if (bHadAll && bHasAll && rows->size() == last.size()) {
                return *rows;
            }
            bHadAll = bHasAll;
            last = *rows;
            std::this_thread::sleep_for(100ms);
        }
        ADD_FAILURE() << "the log list never settled on every expected line"
                      << HoldsExactly(MessagesOf(last), expected).message();
        return last;
    }

    static constexpr int kStallMs = 3000;

    // Destroyed after the program, which is ended first.
    std::unique_ptr<CXServer> m_xServer;
    CProgramUnderTest m_program;
};

// Where the program runs while its user-interface thread is held up.
struct CScreenCase {
    const char* name;
    bool bXServer;
};

void PrintTo(const CScreenCase& screen, std::ostream* out) {
    *out << screen.name;
}

class WindowHeldUp : public CWindowStallTest, public testing::WithParamInterface<CScreenCase> {};

INSTANTIATE_TEST_SUITE_P(Screens, WindowHeldUp,
                         testing::Values(CScreenCase{"offscreen", false},
                                         CScreenCase{"xvfb", true}),
                         [](const testing::TestParamInfo<CScreenCase>& screen) {
                             return std::string(screen.param.name);
                         });

// Every answer must be back within kAnsweredWithinMs of the moment the test
// saw the clicker take its request, which is when the held-up time began
// (give or take the 1 ms poll). A service that waited for the window cannot
// answer before kStallMs after that; twenty fetches of at most 250 KB on
// loopback take a few hundred milliseconds even on two busy cores, so 2.5 s
// leaves the clients' start-up plenty of room while staying half a second
// clear of the end of the held-up time. Beside the clock, the rows request
// made at the start must still be waiting when the last answer is back: the
// user-interface thread had not come back to its loop by then.
constexpr long long kAnsweredWithinMs = 2500;

TEST_P(WindowHeldUp, should_answer_every_device_at_once_and_keep_every_line_in_order) {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam().bXServer));

    constexpr int kFetches = 20;
    constexpr int kQueries = 5;
    std::vector<CFetch> fetches;
    for (int index = 0; index < kFetches; ++index) {
        fetches.push_back(PlanFetch(m_program, index));
    }
    std::vector<CQuery> queries(kQueries);
    for (int index = 0; index < kQueries; ++index) {
        queries[static_cast<std::size_t>(index)].address = "127.0.0." + std::to_string(20 + index);
    }

    // Hold the user-interface thread up; it is held from the moment the
    // clicker has taken the request.
    m_program.WriteFile("stall.req", "");
    const Clock::time_point askedAt = Clock::now();
    while (std::filesystem::exists(m_program.PathOf("stall.req"))) {
        ASSERT_LT(MsBetween(askedAt, Clock::now()), 5000) << "the clicker never took the request";
        std::this_thread::sleep_for(1ms);
    }
    const Clock::time_point heldFrom = Clock::now();
    const Clock::time_point deadline = heldFrom + std::chrono::milliseconds(kAnsweredWithinMs);
    AskForLogRows();

    {
        std::vector<std::jthread> devices;
        for (CFetch& fetch : fetches) {
            devices.emplace_back(RunFetch, &fetch);
        }
        // The queries spread over the held-up time, each from a device of
        // its own.
        for (int index = 0; index < kQueries; ++index) {
            devices.emplace_back([&, index] {
                std::this_thread::sleep_until(heldFrom + index * 400ms);
                Ask(&queries[static_cast<std::size_t>(index)], deadline);
            });
        }
    }

    const bool bStillHeldUp = LogRowsAsked();
    const Clock::time_point lastAnswer = Clock::now();

    for (const CFetch& fetch : fetches) {
        SCOPED_TRACE(fetch.file);
        EXPECT_TRUE(FetchedWhole(fetch));
        EXPECT_LE(MsBetween(heldFrom, fetch.ended), kAnsweredWithinMs)
            << fetch.client->name << " fetching " << fetch.content.size() << " bytes ended "
            << MsBetween(heldFrom, fetch.ended) << " ms after the window was held up";
    }
    for (const CQuery& query : queries) {
        EXPECT_TRUE(AnsweredWithin(query, heldFrom, kAnsweredWithinMs));
    }
    EXPECT_TRUE(bStillHeldUp) << "the user-interface thread was free again before the last "
                                 "answer came back, "
                              << MsBetween(heldFrom, lastAnswer) << " ms after it was held up";

    // Then the window catches up: every line in the list, then in the file
    // in the same order.
    const std::map<std::string, int> expected = ExpectedLines(m_program, fetches, queries);
    const std::vector<std::string> rows = SettledLogRows(expected);
    EXPECT_TRUE(HoldsExactly(MessagesOf(rows), expected));
    EXPECT_TRUE(InFetchOrder(MessagesOf(rows), m_program, fetches));
    EXPECT_EQ(m_program.Stop(), 0);

    // The file holds the window's rows as they were, timestamps and order
    // included, and perhaps lines logged after them.
    bool bWellFormed = false;
    const std::vector<std::string> records = SplitRecords(m_program.ReadLog(), &bWellFormed);
    EXPECT_TRUE(bWellFormed);
    std::size_t same = 0;
    while (same < rows.size() && same < records.size() && records[same] == rows[same]) {
        ++same;
    }
    EXPECT_EQ(same, rows.size()) << "the file and the window differ from line " << same + 1
                                 << "\nwindow: " << (same < rows.size() ? rows[same] : "(no row)")
                                 << "\nfile:   "
                                 << (same < records.size() ? records[same] : "(no line)");
}

// Stops the X server on construction and lets it go on when destroyed, or at
// Continue(), whichever comes first: nothing is left stopped when a check
// fails half-way.
class CStoppedXServer {
  public:
    explicit CStoppedXServer(pid_t pid) : m_pid(pid) { kill(m_pid, SIGSTOP); }
    ~CStoppedXServer() { Continue(); }
    CStoppedXServer(const CStoppedXServer&) = delete;
    CStoppedXServer& operator=(const CStoppedXServer&) = delete;

    void Continue() {
        if (m_pid > 0) {
            kill(m_pid, SIGCONT);
            m_pid = -1;
        }
    }

  private:
    pid_t m_pid;
};

// The state letter of process `pid` in /proc ('T' once stopped).
char ProcessState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
}

class XServerStopped : public CWindowStallTest {};

// While the X server is stopped for kStopFor: kRounds rounds, kRoundEvery
// apart, each of a tftp-hpa fetch, a curl fetch and a query; each must be
// answered within kRoundMs, so the last round is done well before the server
// goes on (0.5 s + 4 x 1.75 s + 2 s = 9.5 s).
constexpr auto kStopFor = 10s;
constexpr int kRounds = 5;
constexpr auto kRoundEvery = 1750ms;
constexpr long long kRoundMs = 2000;

TEST_F(XServerStopped, should_answer_every_device_while_the_window_cannot_draw) {
    ASSERT_NO_FATAL_FAILURE(Start(true));

    // First with the server running: 100 KB by curl, and a query.
    std::vector<CFetch> fetches{PlanFetch(m_program, 3)};
    std::vector<CQuery> queries(1 + kRounds);
    queries[0].address = "127.0.0.20";
    RunFetch(&fetches[0]);
    ASSERT_TRUE(FetchedWhole(fetches[0]));
    Ask(&queries[0], Clock::now() + 5s);
    ASSERT_TRUE(AnsweredWithin(queries[0], queries[0].sent, 5000));

    // Round r: fetches 10 + 2r by tftp-hpa and 11 + 2r by curl, every size
    // twice over the rounds.
    for (int index = 10; index < 10 + 2 * kRounds; ++index) {
        fetches.push_back(PlanFetch(m_program, index));
    }
    for (int round = 1; round <= kRounds; ++round) {
        queries[static_cast<std::size_t>(round)].address = "127.0.0." + std::to_string(20 + round);
    }

    Clock::time_point continuedAt;
    {
        CStoppedXServer stopped(m_xServer->Pid());
        const Clock::time_point stoppedAt = Clock::now();
        while (ProcessState(m_xServer->Pid()) != 'T') {
            ASSERT_LT(MsBetween(stoppedAt, Clock::now()), 2000) << "Xvfb did not stop";
            std::this_thread::sleep_for(1ms);
        }
        std::vector<std::jthread> devices;
        for (int round = 0; round < kRounds; ++round) {
            std::this_thread::sleep_until(stoppedAt + 500ms + round * kRoundEvery);
            devices.emplace_back(RunFetch, &fetches[static_cast<std::size_t>(2 * round + 1)]);
            devices.emplace_back(RunFetch, &fetches[static_cast<std::size_t>(2 * round + 2)]);
            CQuery* query = &queries[static_cast<std::size_t>(round + 1)];
            devices.emplace_back(
                [query] { Ask(query, Clock::now() + std::chrono::milliseconds(kRoundMs)); });
        }
        std::this_thread::sleep_until(stoppedAt + kStopFor);
        stopped.Continue();
        continuedAt = Clock::now();
    }

    for (std::size_t index = 1; index < fetches.size(); ++index) {
        const CFetch& fetch = fetches[index];
        SCOPED_TRACE(fetch.file);
        EXPECT_TRUE(FetchedWhole(fetch));
        EXPECT_LE(MsBetween(fetch.started, fetch.ended), kRoundMs)
            << fetch.client->name << " fetching " << fetch.content.size() << " bytes";
        EXPECT_TRUE(fetch.ended < continuedAt)
            << "ended " << MsBetween(continuedAt, fetch.ended) << " ms after the X server went on";
    }
    for (std::size_t index = 1; index < queries.size(); ++index) {
        EXPECT_TRUE(AnsweredWithin(queries[index], queries[index].sent, kRoundMs));
        EXPECT_TRUE(queries[index].answered < continuedAt)
            << "answered " << MsBetween(continuedAt, queries[index].answered)
            << " ms after the X server went on";
    }

    EXPECT_EQ(m_program.Stop(), 0);
    bool bWellFormed = false;
    const std::vector<std::string> records = SplitRecords(m_program.ReadLog(), &bWellFormed);
    EXPECT_TRUE(bWellFormed);
    EXPECT_TRUE(HoldsExactly(MessagesOf(records), ExpectedLines(m_program, fetches, queries)))
        << m_program.ReadLog();
    EXPECT_TRUE(InFetchOrder(MessagesOf(records), m_program, fetches));
}

}  // namespace
