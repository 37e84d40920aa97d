// The real program against inputs meant to hurt it: names that would forge
// log records, names that lead to devices, FIFOs and directories, more
// requests than it runs at once, and a flood of requesters that never answer.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/support/lang_strings.h"
#include "tests/support/log_messages.h"
#include "tests/support/temp_dir.h"
#include "tests/tftp/tftp_peer.h"
#include "tftp/admission_limits.h"
#include "tftp/busy_refusals.h"
#include "tftp/pending_transfers.h"

namespace {

namespace fs = std::filesystem;
using CClock = std::chrono::steady_clock;

constexpr int kReplyMs = 5000;

void ExpectReply(const CTftpPeer& peer, const Bytes& expected, const std::string& what) {
    Bytes datagram;
    ASSERT_TRUE(peer.Receive(&datagram, nullptr, kReplyMs)) << "no reply to " << what;
    EXPECT_EQ(datagram, expected) << what;
}

TEST(TftpBounds, hostile_names_give_one_record_per_event_with_control_characters_escaped) {
    CTftpServer server;
    ASSERT_TRUE(server.Start());
    const std::string dir = server.Program().Dir();
    const struct {
        std::string name;
        std::string logged;  // the name as the log must show it
    } cases[] = {
        {"carriage\rreturn", "carriage\\x0Dreturn"},
        {"line\nfeed", "line\\x0Afeed"},
        {"both\r\nends", "both\\x0D\\x0Aends"},
        {"esc\x1b[2J\x1b[31mred\x1b[0m", "esc\\x1B[2J\\x1B[31mred\\x1B[0m"},
        {"del\x7f\x7f", "del\\x7F\\x7F"},
        {"\x01\x02\x08\x09\x0b\x0c\x1f", "\\x01\\x02\\x08\\x09\\x0B\\x0C\\x1F"},
        {"x\r\n[2026-01-01 00:00:00] Sent /etc/shadow completely",
         "x\\x0D\\x0A[2026-01-01 00:00:00] Sent /etc/shadow completely"},
        {"\n[2026-01-01 00:00:00] Request from 10.0.0.1\n",
         "\\x0A[2026-01-01 00:00:00] Request from 10.0.0.1\\x0A"},
        // Everything but control characters stays as it is.
        {"back\\x0Aslash caf\xc3\xa9 \x80\xff ~!", "back\\x0Aslash caf\xc3\xa9 \x80\xff ~!"},
    };
    // Missing files: each request makes two records, the request and the
    // failed open.
    for (const auto& test : cases) {
        CTftpPeer peer;
        ASSERT_TRUE(peer.Send(MakeRequest(1, test.name)));
        ExpectReply(peer, MakeError(0, "No such file or directory"), test.logged);
    }
    // A file whose name holds a line feed is served, and its two lines (sent,
    // sent completely) show the escape too.
    const std::string served = "served\nname.bin";
    server.Put(served, "content");
    CTftpPeer fetcher;
    ASSERT_TRUE(fetcher.Send(MakeRequest(1, served)));
    Bytes datagram;
    uint16_t port = 0;
    ASSERT_TRUE(fetcher.Receive(&datagram, &port, kReplyMs));
    EXPECT_EQ(datagram, MakeData(1, "content"));
    ASSERT_TRUE(fetcher.Send(MakeAck(1), port));
    ASSERT_TRUE(server.WaitForTransfersToEnd());
    ASSERT_EQ(server.Program().Stop(), 0);

    bool wellFormed = false;
    std::vector<std::string> records = SplitRecords(server.Program().ReadLog(), &wellFormed);
    EXPECT_TRUE(wellFormed) << "a record was split";
    std::vector<std::string> messages;
    for (const std::string& record : records) {
        messages.push_back(record.size() >= 22 ? record.substr(22) : record);
    }
    for (const auto& test : cases) {
        EXPECT_EQ(CountOf(messages, LogText(IDS_OPEN_FAILED, dir + test.logged)), 1) << test.logged;
    }
    const std::string servedLogged = dir + "served\\x0Aname.bin";
    EXPECT_EQ(CountOf(messages, LogText(IDS_SENDING, servedLogged)), 1);
    EXPECT_EQ(CountOf(messages, LogText(IDS_TRANSFER_DONE, servedLogged)), 1);
    // Exactly the records the events make: the address at start, two per
    // missing name, three for the served file; none forged.
    const int requests = static_cast<int>(std::size(cases)) + 1;
    EXPECT_EQ(CountOf(messages, LogText(IDS_REQUEST_TAKEN, std::string("127.0.0.1"))), requests);
    EXPECT_EQ(records.size(), 1 + 2 * std::size(cases) + 3) << server.Program().ReadLog();
    for (const std::string& record : records) {
        EXPECT_EQ(record.find_first_of(std::string("\x00\x1b\x7f\t", 4)), std::string::npos)
            << record;
    }
}

// Binds a Unix socket at `path`, so that a socket file lies there.
bool MakeSocketFile(const std::string& path) {
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (sock < 0 || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    bool bound = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(sock);
    return bound;
}

TEST(TftpBounds, names_leading_to_no_regular_file_are_refused_and_links_to_files_anywhere_served) {
    CTftpServer server;
    CTempDir elsewhere;
    const std::string image = MakeContent(5 * 512 + 33, 7);
    elsewhere.WriteFile("image.bin", image);
    ASSERT_EQ(mkdir((elsewhere.Path() + "folder").c_str(), 0755), 0);
    const std::string dir = server.Program().Dir();
    server.Put("sub/inner.bin", "inner");
    ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0644), 0);
    ASSERT_TRUE(MakeSocketFile(dir + "sock"));
    const struct {
        const char* name;
        const char* target;  // the link's target, or null for no link
        Bytes reply;
    } cases[] = {
        {"image.bin", nullptr, {}},  // linked below, fetched by a real client
        {"zero", "/dev/zero", MakeError(2, "Access violation")},
        {"null", "/dev/null", MakeError(2, "Access violation")},
        {"environ", "/proc/self/environ", MakeError(2, "Access violation")},
        {"sys-file", "/sys/kernel/uevent_seqnum", MakeError(2, "Access violation")},
        {"fifo", nullptr, MakeError(2, "Access violation")},
        {"fifo-link", "fifo", MakeError(2, "Access violation")},
        {"sock", nullptr, MakeError(2, "Access violation")},
        {"dir-link", "", MakeError(0, "Is a directory")},
        {"sub", nullptr, MakeError(0, "Is a directory")},
        {"dangling", "/nonexistent/target", MakeError(0, "No such file or directory")},
        {"sub-link/inner.bin", nullptr, MakeData(1, "inner")},
    };
    fs::create_symlink(elsewhere.Path() + "image.bin", dir + "image.bin");
    fs::create_symlink(dir + "sub", dir + "sub-link");
    for (const auto& test : cases) {
        if (test.target) {
            std::string target = *test.target ? test.target : elsewhere.Path() + "folder";
            fs::create_symlink(target, dir + test.name);
        }
    }
    ASSERT_TRUE(server.Start());
    for (const auto& test : cases) {
        if (test.reply.empty()) {
            continue;
        }
        // Each answer must come: a FIFO without a writer must not hold the
        // transfer, a device must not stream.
        CTftpPeer peer;
        ASSERT_TRUE(peer.Send(MakeRequest(1, test.name)));
        ExpectReply(peer, test.reply, test.name);
    }
    // A link out of the folder to an image: served byte for byte to a real
    // client.
    const std::string out = elsewhere.Path() + "fetched";
    RunClient("tftp 127.0.0.1 -m octet -c get image.bin '" + out + "'", nullptr);
    EXPECT_TRUE(elsewhere.ReadFile("fetched") == image) << "the linked image was not served whole";
    ASSERT_TRUE(server.WaitForTransfersToEnd());
    auto log = server.StopAndReadLog();
    for (const auto& test : cases) {
        bool refused = !test.reply.empty() && test.reply[1] == 5;
        EXPECT_EQ(CountOf(log, LogText(IDS_OPEN_FAILED, dir + test.name)), refused ? 1 : 0)
            << test.name;
    }
    EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, dir + "image.bin")), 1);
}

// The program under these tests may open 200 files: few enough places that a
// test fills them all in a moment.
constexpr int kDescriptors = 200;
constexpr int kPendingPlaces = PendingPlaces(kDescriptors);
constexpr int kPendingShare = PendingShare(kDescriptors);
constexpr int kRunningPlaces = RunningCapacity(kDescriptors);

// The address of holder `i`: half a share to a device, so that no device
// reaches its own share before the server is full.
std::string HolderAddress(int i) {
    return "127.0.1." + std::to_string(i / (kPendingShare / 2) + 1);
}

// `count` requesters that each ask for the longest wait the options allow and
// get their OACK; with `bAcknowledge` each then acknowledges it (its transfer
// runs) and says nothing more, else each stays silent (its transfer waits).
std::vector<std::unique_ptr<CTftpPeer>> TakePlaces(int count, bool bAcknowledge) {
    std::vector<std::unique_ptr<CTftpPeer>> holders;
    for (int i = 0; i < count; ++i) {
        auto peer = std::make_unique<CTftpPeer>(HolderAddress(i).c_str());
        EXPECT_TRUE(peer->Send(MakeRequest(1, "big.bin", "octet", {{"timeout", "255"}})));
        Bytes datagram;
        uint16_t port = 0;
        EXPECT_TRUE(peer->Receive(&datagram, &port, kReplyMs)) << "holder " << i;
        EXPECT_EQ(datagram, MakeOack({{"timeout", "255"}})) << "holder " << i;
        if (bAcknowledge) {
            EXPECT_TRUE(peer->Send(MakeAck(0), port));
            EXPECT_TRUE(peer->Receive(&datagram, &port, kReplyMs)) << "holder " << i;
        }
        holders.push_back(std::move(peer));
    }
    return holders;
}

// The program serving big.bin with options on and kDescriptors files.
void StartSmallServer(CTftpServer* server) {
    server->SwitchOptionsOn();
    server->Put("big.bin", MakeContent(8 * 512));
    ASSERT_TRUE(LimitDescriptors(server->Program(), kDescriptors));
    ASSERT_TRUE(server->Start());
}

TEST(TftpBounds,
     requester_that_answers_with_every_transfer_running_hears_busy_once_a_second_logged) {
    CTftpServer server;
    ASSERT_NO_FATAL_FAILURE(StartSmallServer(&server));
    auto holders = TakePlaces(kRunningPlaces, true);
    const Bytes busy = MakeError(0, LibraryString(IDS_SERVER_BUSY).value_or("?"));

    // For ~3 seconds, requests from a handful of ports, each acknowledging
    // its first packet like a real client: with every transfer running,
    // each hears "busy" on the port of its first packet, never on 69.
    // Paced below the rate of busy answers, so every one is answered.
    std::vector<std::unique_ptr<CTftpPeer>> refused;
    for (int i = 0; i < 8; ++i) {
        refused.push_back(std::make_unique<CTftpPeer>());
    }
    int sent = 0;
    int answered = 0;
    const auto start = CClock::now();  // before the first refusal
    while (CClock::now() - start < std::chrono::milliseconds(3200)) {
        const CTftpPeer& peer = *refused[static_cast<std::size_t>(sent) % refused.size()];
        ASSERT_TRUE(peer.Send(MakeRequest(1, "big.bin")));
        ++sent;
        Bytes datagram;
        uint16_t port = 0;
        ASSERT_TRUE(peer.Receive(&datagram, &port, kReplyMs)) << "request " << sent;
        ASSERT_EQ(datagram, MakeData(1, MakeContent(8 * 512).substr(0, 512)));
        ASSERT_TRUE(peer.Send(MakeAck(1), port));
        uint16_t busyPort = 0;
        ASSERT_TRUE(peer.Receive(&datagram, &busyPort, kReplyMs)) << "request " << sent;
        EXPECT_EQ(datagram, busy);
        EXPECT_EQ(busyPort, port);
        answered += datagram == busy ? 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kBusyAnswersPerSecond * 2));
    }
    // The holders were never disturbed: each still has its transfer.
    for (const auto& holder : holders) {
        EXPECT_FALSE(holder->HasPending());
    }
    ASSERT_EQ(server.Program().Stop(), 0);
    const double elapsed = std::chrono::duration<double>(CClock::now() - start).count();

    const std::string logText = server.Program().ReadLog();
    const CBusyRecords records = BusyRecords(logText);
    std::cout << "refused " << sent << " requests, " << answered << " busy answers, "
              << records.lines << " busy lines" << std::endl;
    EXPECT_EQ(answered, sent);
    EXPECT_EQ(records.total, sent) << "every refusal counted exactly once";
    // At most one line a second while refusals go on, and one more as the
    // listener ends; more than one, since the count does not wait for the end.
    EXPECT_GE(records.lines, 2);
    EXPECT_LE(records.lines, static_cast<int>(elapsed) + 2) << elapsed << " s";
    for (std::size_t i = 1; i + 1 < records.stamps.size(); ++i) {
        EXPECT_NE(records.stamps[i], records.stamps[i - 1]) << "two busy lines in one second";
    }
    // The request lines are those of the holders alone.
    auto messages = LogMessages(logText);
    int holderLines = 0;
    for (int i = 0; i < kRunningPlaces; i += kPendingShare / 2) {
        holderLines += CountOf(messages, LogText(IDS_REQUEST_TAKEN, HolderAddress(i)));
    }
    EXPECT_EQ(holderLines, kRunningPlaces);
    EXPECT_EQ(CountOf(messages, LogText(IDS_REQUEST_TAKEN, std::string("127.0.0.1"))), 0);
}

TEST(TftpBounds, silent_requester_gives_way_to_a_new_request_once_old_enough_and_a_share_holds) {
    CTftpServer server;
    ASSERT_NO_FATAL_FAILURE(StartSmallServer(&server));
    const std::string firstBlock = MakeContent(8 * 512).substr(0, 512);
    const Bytes busy = MakeError(0, LibraryString(IDS_SERVER_BUSY).value_or("?"));
    // Every pending place taken by requesters that got their OACK and kept
    // silent. While the oldest of them is younger than the least time a place
    // is kept, a new request is dropped unanswered (for its requester to ask
    // again), unless this machine took too long to fill them.
    const auto filling = CClock::now();
    auto holders = TakePlaces(kPendingPlaces, false);
    CTftpPeer tooSoon;
    ASSERT_TRUE(tooSoon.Send(MakeRequest(1, "big.bin")));
    Bytes datagram;
    const bool bReplied = tooSoon.Receive(&datagram, nullptr, 20);
    if (CClock::now() - filling < kMinPendingAge) {
        EXPECT_FALSE(bReplied) << "a place went to a new request too soon";
    } else {
        std::cout << "places filled too slowly to see a request dropped" << std::endl;
    }
    const std::size_t firstDisturbed = bReplied ? 1 : 0;

    // Once old enough, each new request is served, and each time the oldest
    // silent holder hears "busy" instead of its next OACK.
    std::this_thread::sleep_for(kMinPendingAge + std::chrono::milliseconds(20));
    for (std::size_t i = firstDisturbed; i < firstDisturbed + 3; ++i) {
        CTftpPeer newcomer;
        ASSERT_TRUE(newcomer.Send(MakeRequest(1, "big.bin")));
        ExpectReply(newcomer, MakeData(1, firstBlock), "newcomer " + std::to_string(i));
        ExpectReply(*holders[i], busy, "holder " + std::to_string(i));
    }
    for (std::size_t i = firstDisturbed + 3; i < holders.size(); ++i) {
        EXPECT_FALSE(holders[i]->HasPending()) << "holder " << i << " was disturbed";
    }

    // One address takes its share, and over it is dropped unanswered (for
    // it to ask again once its places have cleared), disturbing nobody.
    std::vector<std::unique_ptr<CTftpPeer>> greedy;
    for (int i = 0; i <= kPendingShare; ++i) {
        greedy.push_back(std::make_unique<CTftpPeer>("127.0.0.3"));
        ASSERT_TRUE(greedy.back()->Send(MakeRequest(1, "big.bin")));
        if (i < kPendingShare) {
            ExpectReply(*greedy.back(), MakeData(1, firstBlock),
                        "greedy request " + std::to_string(i));
        } else {
            EXPECT_FALSE(greedy.back()->Receive(&datagram, nullptr, 200)) << "over its share";
        }
    }
    ASSERT_EQ(server.Program().Stop(), 0);
    const CBusyRecords records = BusyRecords(server.Program().ReadLog());
    // The request too soon (dropped, or served in a holder's place), three
    // holders that gave way, as many as the greedy address took the places
    // of, and its one request over its share.
    EXPECT_EQ(records.total, 1 + 3 + kPendingShare + 1);
}

TEST(TftpBounds, a_request_sent_again_by_the_same_port_is_the_same_transfer) {
    CTftpServer server;
    const std::string content = MakeContent(3 * 512 + 7, 4);
    server.Put("twice.bin", content);
    ASSERT_TRUE(server.Start());
    CTftpPeer peer;
    const Bytes request = MakeRequest(1, "twice.bin");
    Bytes datagram;
    uint16_t port = 0;
    ASSERT_TRUE(peer.Send(request));
    ASSERT_TRUE(peer.Receive(&datagram, &port, kReplyMs));
    EXPECT_EQ(datagram, MakeData(1, content.substr(0, 512)));
    // A copy right behind the request (the network doubled it) brings
    // nothing: some clients give up on a second first packet.
    ASSERT_TRUE(peer.Send(request));
    EXPECT_FALSE(peer.Receive(&datagram, nullptr, 50)) << "DATA 1 again for a copy";
    // Asked again after a while, before it acknowledges (its DATA 1 seemed
    // lost): DATA 1 again from the same port, and no more than twice in all.
    std::this_thread::sleep_for(kRepeatResendGap);
    ASSERT_TRUE(peer.Send(request));
    uint16_t againPort = 0;
    ASSERT_TRUE(peer.Receive(&datagram, &againPort, kReplyMs));
    EXPECT_EQ(datagram, MakeData(1, content.substr(0, 512)));
    EXPECT_EQ(againPort, port);
    ASSERT_TRUE(peer.Send(request));
    EXPECT_FALSE(peer.Receive(&datagram, nullptr, 300)) << "DATA 1 a third time, or a new transfer";
    // Once it runs, a late copy of the request changes nothing either.
    ASSERT_TRUE(peer.Send(MakeAck(1), port));
    ASSERT_TRUE(peer.Receive(&datagram, nullptr, kReplyMs));
    EXPECT_EQ(datagram, MakeData(2, content.substr(512, 512)));
    ASSERT_TRUE(peer.Send(request));
    EXPECT_FALSE(peer.Receive(&datagram, nullptr, 300))
        << "the running transfer was answered again";
    for (uint16_t block = 2; block <= 4; ++block) {
        ASSERT_TRUE(peer.Send(MakeAck(block), port));
        if (block < 4) {
            ASSERT_TRUE(peer.Receive(&datagram, nullptr, kReplyMs));
            EXPECT_EQ(datagram,
                      MakeData(static_cast<uint16_t>(block + 1), content.substr(block * 512, 512)));
        }
    }
    ASSERT_TRUE(server.WaitForTransfersToEnd());
    const auto messages = server.StopAndReadLog();
    EXPECT_EQ(CountOf(messages, LogText(IDS_REQUEST_TAKEN, std::string("127.0.0.1"))), 1);
    EXPECT_EQ(CountOf(messages, LogText(IDS_TRANSFER_DONE, server.Program().PathOf("twice.bin"))),
              1);
    EXPECT_FALSE(peer.HasPending());
}

TEST(TftpBounds, requesters_that_never_answer_are_given_up_with_lines_at_a_bounded_rate) {
    CTftpServer server;
    ASSERT_NO_FATAL_FAILURE(StartSmallServer(&server));
    const Bytes dataOne = MakeData(1, MakeContent(8 * 512).substr(0, 512));
    // Every pending place taken at once by requesters that never answer
    // (without options: the plain 2 s wait). Each gets DATA 1 twice, then all
    // are given up within the same moment: the first ones each with their
    // lines, the rest counted like refusals, as a flood's would be.
    std::vector<std::unique_ptr<CTftpPeer>> silent;
    for (int i = 0; i < kPendingPlaces; ++i) {
        silent.push_back(std::make_unique<CTftpPeer>(HolderAddress(i).c_str()));
        ASSERT_TRUE(silent.back()->Send(MakeRequest(1, "big.bin")));
        ExpectReply(*silent.back(), dataOne, "first DATA 1 of " + std::to_string(i));
    }
    for (int i = 0; i < kPendingPlaces; ++i) {
        ExpectReply(*silent[static_cast<std::size_t>(i)], dataOne,
                    "DATA 1 again to " + std::to_string(i));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    ASSERT_EQ(server.Program().Stop(), 0);
    for (const auto& peer : silent) {
        EXPECT_FALSE(peer->HasPending()) << "DATA 1 went out a third time";
    }
    const std::string logText = server.Program().ReadLog();
    const auto messages = LogMessages(logText);
    const int logged = CountOf(messages, LogText(IDS_RECEIVE_FAILED));
    static_assert(kPendingPlaces > kUnheardLinesPerSecond);
    EXPECT_EQ(logged, kUnheardLinesPerSecond);
    int taken = 0;
    for (int i = 0; i < kPendingPlaces; i += kPendingShare / 2) {
        taken += CountOf(messages, LogText(IDS_REQUEST_TAKEN, HolderAddress(i)));
    }
    EXPECT_EQ(taken, logged) << "a transfer given up unlogged still wrote its first line";
    EXPECT_EQ(BusyRecords(logText).total, kPendingPlaces - logged);
}

// The program's threads and descriptors, read from /proc.
struct CUsage {
    int threads = 0;
    int descriptors = 0;
};

CUsage UsageOf(pid_t pid) {
    CUsage usage;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::error_code ignored;
    for (auto entry = fs::directory_iterator(proc + "/fd", ignored);
         entry != fs::directory_iterator(); entry.increment(ignored)) {
        ++usage.descriptors;
    }
    for (auto entry = fs::directory_iterator(proc + "/task", ignored);
         entry != fs::directory_iterator(); entry.increment(ignored)) {
        ++usage.threads;
    }
    return usage;
}

TEST(TftpBounds, real_fetches_complete_while_a_flood_of_silent_requests_hits_the_server) {
    CTftpServer server;
    const std::string content = MakeContent(20 * 512 + 5, 9);
    server.Put("ordinary.bin", content);
    server.Put("flood.bin", MakeContent(3 * 512));
    ASSERT_TRUE(server.Start());
    const pid_t pid = server.Program().Pid();
    const CUsage atStart = UsageOf(pid);

    // Ten times the flood that once brought the server down: 150,000 read
    // requests in about ten seconds (15 every millisecond) from 500 source
    // ports of one device, none of which ever reads or acknowledges anything.
    constexpr int kFloodRequests = 150000;
    std::vector<std::unique_ptr<CTftpPeer>> flooders;
    for (int i = 0; i < 500; ++i) {
        flooders.push_back(std::make_unique<CTftpPeer>("127.0.0.2"));
    }
    std::atomic<bool> flooding{true};
    std::atomic<int> floodSent{0};
    CUsage peak;
    std::thread flood([&] {
        const Bytes request = MakeRequest(1, "flood.bin");
        const auto start = CClock::now();
        for (int i = 0; i < kFloodRequests; ++i) {
            if (i % 15 == 0) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(i / 15 * 1000));
            }
            flooders[static_cast<std::size_t>(i) % flooders.size()]->Send(request);
            ++floodSent;
        }
        flooding = false;
    });
    std::thread watch([&] {
        while (flooding) {
            CUsage now = UsageOf(pid);
            peak.threads = std::max(peak.threads, now.threads);
            peak.descriptors = std::max(peak.descriptors, now.descriptors);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // Real fetches by a real client on another device, one after the other,
    // for as long as the flood lasts. The flooding device is held to its
    // share of places, so each fetch must get the whole file; a "busy" ERROR
    // is counted apart to tell the two failures apart.
    const std::string busyReport = "Error code 0: " + LibraryString(IDS_SERVER_BUSY).value_or("?");
    int fetches = 0;
    int whole = 0;
    int busyAnswers = 0;
    std::vector<double> seconds;
    std::string otherOutcomes;
    const std::string out = server.Program().Dir() + "fetched";
    while (flooding) {
        std::remove(out.c_str());
        const auto begun = CClock::now();
        std::string output = RunClient(
            "printf 'mode octet\\nrexmt 1\\nget ordinary.bin %s\\n' '" + out + "' | tftp 127.0.0.1",
            nullptr);
        seconds.push_back(std::chrono::duration<double>(CClock::now() - begun).count());
        ++fetches;
        if (server.Program().ReadFile("fetched") == content) {
            ++whole;
        } else if (output.find(busyReport) != std::string::npos) {
            ++busyAnswers;
        } else {
            otherOutcomes += "\n" + output;
        }
    }
    flood.join();
    watch.join();
    EXPECT_TRUE(server.WaitForTransfersToEnd(30000)) << "transfers were left behind";
    ASSERT_EQ(server.Program().Stop(), 0);

    const std::string logText = server.Program().ReadLog();
    const CBusyRecords busy = BusyRecords(logText);
    auto messages = LogMessages(logText);
    const int taken = CountOf(messages, LogText(IDS_REQUEST_TAKEN, std::string("127.0.0.2")));
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds.empty() ? 0 : seconds[seconds.size() / 2];
    const double slowest = seconds.empty() ? 0 : seconds.back();
    std::cout << "flood: " << floodSent << " requests sent, " << taken << " taken as transfers, "
              << busy.total << " answered busy or dropped in " << busy.lines << " lines; peak "
              << peak.threads << " threads, " << peak.descriptors << " descriptors; " << fetches
              << " real fetches: " << whole << " whole, " << busyAnswers
              << " answered busy; seconds: median " << median << ", slowest " << slowest
              << std::endl;

    EXPECT_GT(fetches, 0);
    EXPECT_EQ(whole, fetches) << busyAnswers
                              << " real fetches were answered busy; others:" << otherOutcomes;
    // The flooding device holds its share of pending places, each a socket
    // and a file and no thread; the real fetches run one at a time (and Qt's
    // pool may start a few threads of its own accord).
    EXPECT_LE(peak.threads, atStart.threads + 2 + 8);
    EXPECT_LE(peak.descriptors, atStart.descriptors + 2 * (kMaxPendingPerAddress + 2) + 8);
    // A flood this size is turned away in part, and says so.
    EXPECT_GT(busy.total, 0);
    EXPECT_LE(busy.lines, 1 + 30) << "more than one busy line a second";
}

}  // namespace
