// What a requester can do wrong in the middle of a transfer, against the real
// program, in lock step and with windows: acknowledge the previous block
// again and again, send datagrams of any length and kind to the transfer's
// port, and ask for windows larger than the program grants.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "lang/resource_ids.h"
#include "tests/tftp/forged_icmp.h"
#include "tests/tftp/tftp_peer.h"

namespace {

using CClock = std::chrono::steady_clock;

constexpr int kReplyMs = 5000;  // ample for a reply that must come
// The program's own wait for an ACK before it sends again in lock step, and
// the longest its resend timer grows for a window.
constexpr int kProgramReplyWaitMs = 2000;

uint16_t BlockOf(const Bytes& datagram) {
    return static_cast<uint16_t>(datagram[2] << 8 | datagram[3]);
}

bool IsData(const Bytes& datagram) {
    return datagram.size() >= 4 && datagram[0] == 0 && datagram[1] == 3;
}

std::string Describe(const Bytes& datagram) {
    if (datagram.size() < 4) {
        return std::to_string(datagram.size()) + " bytes";
    }
    return "opcode " + std::to_string(datagram[0] << 8 | datagram[1]) + " block " +
           std::to_string(BlockOf(datagram)) + ", " + std::to_string(datagram.size()) + " bytes";
}

// The options of an OACK as the program's line of accepted options names them.
std::string AcceptedText(const TftpOptionList& options) {
    std::string text;
    for (const auto& [name, value] : options) {
        text += (text.empty() ? "" : ", ") + name + " " + value;
    }
    return text;
}

// One transfer seen from the requester's socket. The transfer's port is
// learned from the first datagram that comes back.
class CRequester {
  public:
    bool Request(const std::string& name, const TftpOptionList& options) {
        m_port = 0;
        return m_peer.Send(MakeRequest(1, name, "octet", options));
    }
    // The next datagram from the transfer's port; empty when none comes.
    Bytes Next(int timeoutMs = kReplyMs) {
        Bytes datagram;
        uint16_t port = 0;
        if (!m_peer.Receive(&datagram, &port, timeoutMs)) {
            return {};
        }
        EXPECT_NE(port, 69);
        if (m_port == 0) {
            m_port = port;
        }
        EXPECT_EQ(port, m_port) << "a datagram from another port";
        return datagram;
    }
    bool Send(const Bytes& datagram) const { return m_peer.Send(datagram, m_port); }
    void Ack(uint16_t block) const { EXPECT_TRUE(Send(MakeAck(block))); }
    // Reads whatever has come back, without waiting; returns how many DATA
    // packets of block `block` were among it.
    int Drain(uint16_t block) const {
        int copies = 0;
        Bytes datagram;
        while (m_peer.HasPending() && m_peer.Receive(&datagram, nullptr, 0)) {
            copies += IsData(datagram) && BlockOf(datagram) == block ? 1 : 0;
        }
        return copies;
    }

    // Expects DATA first..last of `content` in `blockSize` blocks, in order.
    // With `bOlderCopies` a copy of a block before `first` may come ahead of
    // them: a window is resent on a timer of some milliseconds, which may run
    // out between the test's receive and its ACK. False from the first that
    // does not come as expected on.
    bool ExpectBlocks(int first, int last, const std::string& content, std::size_t blockSize,
                      bool bOlderCopies = false) {
        for (int k = first; k <= last; ++k) {
            Bytes datagram = Next();
            while (bOlderCopies && IsData(datagram) &&
                   static_cast<uint16_t>(BlockOf(datagram) - k) >= 0x8000) {
                ++m_olderCopies;
                datagram = Next();
            }
            std::size_t offset = static_cast<std::size_t>(k - 1) * blockSize;
            Bytes expected = MakeData(static_cast<uint16_t>(k), content.substr(offset, blockSize));
            // Compared as a whole, printed only by its header and length.
            if (datagram != expected) {
                ADD_FAILURE() << "DATA " << k << ": got " << Describe(datagram) << ", expected "
                              << expected.size() << " bytes";
                return false;
            }
        }
        return true;
    }
    int OlderCopies() const { return m_olderCopies; }
    // The requester's own port, and the transfer's once a datagram came from it.
    uint16_t LocalPort() const { return m_peer.Port(); }
    uint16_t TransferPort() const { return m_port; }

  private:
    CTftpPeer m_peer;
    uint16_t m_port = 0;
    int m_olderCopies = 0;
};

// Starts the program. CTftpServer takes the threads the program has the
// moment port 69 opens for those it keeps when idle, and the thread of the
// listener on port 9978 may start a moment later: once in a few dozen starts
// a wait for transfers to end would then never see them end. So the program
// must look idle before any request, and is started again when it does not.
void StartIdle(CTftpServer* server) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        ASSERT_TRUE(server->Start()) << "port 69 never opened";
        ASSERT_TRUE(WaitForUdpPort(9978, 10000)) << "port 9978 never opened";
        if (server->WaitForTransfersToEnd(500)) {
            return;
        }
        server->StopAndReadLog();
    }
    FAIL() << "the program never looked idle after its start";
}

// What a forged "port unreachable" about the requester does to a transfer
// that waits for its ACK, or sends.
void ForgeUnreachable(const CRequester& requester) {
    EXPECT_TRUE(SendForgedPortUnreachable(requester.TransferPort(), requester.LocalPort()))
        << "no raw socket (needs root)";
}

// Ends a transfer with an ERROR from the requester and waits until the
// program has let it go. A transfer port flooded a moment ago may still hold
// a full receive queue that drops the ERROR: it is sent again then.
void EndWithError(CTftpServer* server, const CRequester& requester) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int attempt = 0; attempt < 5; ++attempt) {
        EXPECT_TRUE(requester.Send(MakeError(0, "enough")));
        if (server->WaitForTransfersToEnd(1000)) {
            return;
        }
    }
    ADD_FAILURE() << "the transfer did not end on the requester's ERROR";
}

// The counts of the program's lines "previous block acknowledged again N more
// times", in the order logged. The line's text around its number is taken
// from the language library, so that any language of it is read.
std::vector<long> DuplicateCounts(const std::vector<std::string>& messages) {
    constexpr int kMarker = 918273645;
    std::optional<std::string> sample = LogText(IDS_DUPLICATE_ACKS_COUNTED, kMarker);
    std::vector<long> counts;
    std::size_t at = sample ? sample->find(std::to_string(kMarker)) : std::string::npos;
    if (at == std::string::npos) {
        ADD_FAILURE() << "the language library lacks the line of counted duplicates";
        return counts;
    }
    const std::string before = sample->substr(0, at);
    const std::string after = sample->substr(at + std::to_string(kMarker).size());
    for (const std::string& line : messages) {
        if (line.size() <= before.size() + after.size() ||
            line.compare(0, before.size(), before) != 0 ||
            line.compare(line.size() - after.size(), after.size(), after) != 0) {
            continue;
        }
        std::string number = line.substr(before.size(), line.size() - before.size() - after.size());
        if (std::all_of(number.begin(), number.end(),
                        [](char c) { return c >= '0' && c <= '9'; })) {
            counts.push_back(std::stol(number));
        }
    }
    return counts;
}

// The log's lines of each transfer, in order: from the line of its request
// to the next request's. Transfers asked for one after the other, each over
// before the next, keep their lines apart.
std::vector<std::vector<std::string>> ByTransfer(const std::vector<std::string>& messages) {
    const std::optional<std::string> request = LogText(IDS_REQUEST_TAKEN, std::string("127.0.0.1"));
    std::vector<std::vector<std::string>> transfers;
    for (const std::string& line : messages) {
        if (line == request) {
            transfers.emplace_back();
        }
        if (!transfers.empty()) {
            transfers.back().push_back(line);
        }
    }
    return transfers;
}

// How a transfer of the duplicate and stray tests runs: lock step, or a
// window of `windowSize` blocks of `blockSize` bytes.
struct CTransferShape {
    const char* szWhat;
    std::size_t blockSize;
    int windowSize;  // 1: lock step, no options asked
    TftpOptionList Options() const {
        if (windowSize == 1) {
            return {};
        }
        return {{"blksize", std::to_string(blockSize)}, {"windowsize", std::to_string(windowSize)}};
    }
};

const CTransferShape kShapes[] = {
    {"lock step", 512, 1},
    {"windows of 4 blocks of 512 bytes", 512, 4},
    {"windows of 16 blocks of 1468 bytes", 1468, 16},
};

// Starts a transfer of `content` shaped by `shape` and takes it to where the
// window after the first one is in flight, the first one acknowledged whole.
// *previous gets the number of the first window's last block: an ACK of it
// is now an ACK of the previous block. False when the transfer went
// otherwise.
bool IntoSecondWindow(CRequester* requester, const CTransferShape& shape, const std::string& name,
                      const std::string& content, uint16_t* previous) {
    if (!requester->Request(name, shape.Options())) {
        ADD_FAILURE() << "the request did not go out";
        return false;
    }
    const bool bWindowed = shape.windowSize > 1;
    if (bWindowed) {
        Bytes oack = requester->Next();
        if (oack != MakeOack(shape.Options())) {
            ADD_FAILURE() << "no OACK: " << Describe(oack);
            return false;
        }
        requester->Ack(0);
    }
    *previous = static_cast<uint16_t>(shape.windowSize);
    if (!requester->ExpectBlocks(1, shape.windowSize, content, shape.blockSize, bWindowed)) {
        return false;
    }
    requester->Ack(*previous);
    return requester->ExpectBlocks(shape.windowSize + 1, shape.windowSize + 1, content,
                                   shape.blockSize, bWindowed);
}

TEST(TftpDuplicateAcks, a_flood_of_them_is_counted_in_a_few_lines) {
    const std::string content = MakeContent(300 * 1024, 21);
    for (const CTransferShape& shape : kShapes) {
        SCOPED_TRACE(shape.szWhat);
        CTftpServer server;
        server.Put("flood.bin", content);
        server.SwitchOptionsOn();
        ASSERT_NO_FATAL_FAILURE(StartIdle(&server));
        CRequester requester;
        uint16_t previous = 0;
        ASSERT_TRUE(IntoSecondWindow(&requester, shape, "flood.bin", content, &previous));

        // The ACK of the previous block as fast as the socket takes it, for
        // three seconds; what the program sends meanwhile is read and dropped.
        const Bytes ack = MakeAck(previous);
        long sent = 0;
        int resent = 0;
        const CClock::time_point end = CClock::now() + std::chrono::seconds(3);
        while (CClock::now() < end) {
            for (int i = 0; i < 64; ++i) {
                sent += requester.Send(ack) ? 1 : 0;
            }
            resent += requester.Drain(static_cast<uint16_t>(previous + 1));
        }
        EndWithError(&server, requester);

        auto log = server.StopAndReadLog();
        std::vector<long> counts = DuplicateCounts(log);
        long counted = 0;
        for (long count : counts) {
            counted += count;
        }
        std::printf(
            "%s: %ld duplicates sent, the first logged alone, %ld counted in %zu lines "
            "(%d copies of block %d came back meanwhile), %zu log lines in all\n",
            shape.szWhat, sent, counted, counts.size(), resent, previous + 1, log.size());
        EXPECT_EQ(CountOf(log, LogText(IDS_DUPLICATE_ACK)), 1);
        // A line a second at most while they come, and one when the
        // transfer ends.
        EXPECT_GE(counts.size(), 1u);
        EXPECT_LE(counts.size(), 4u);
        // The kernel drops what a full receive queue cannot take, so the
        // program may have seen fewer than were sent, never more.
        EXPECT_GT(counted, 0);
        EXPECT_LE(counted, sent - 1);
        EXPECT_EQ(CountOf(log, LogText(IDS_PEER_ERROR)), 1);
        EXPECT_EQ(CountOf(log, LogText(IDS_RECEIVE_FAILED)), 0);
        EXPECT_LT(log.size(), 20u);
        for (const std::string& line : log) {
            std::printf("  | %s\n", line.c_str());
        }
    }
}

TEST(TftpDuplicateAcks, a_few_are_counted_exactly_once_a_second_and_as_the_transfer_ends) {
    // Few and slow enough that none is lost on the way. The first has its
    // own line; a count goes out with the first duplicate a second or more
    // after the last line, and what is counted after it when the transfer
    // ends. The times leave half a second either side of the second.
    const struct {
        const char* szWhat;
        std::vector<int> sendAtMs;  // the duplicates, from the first one on
        std::vector<long> counts;   // the numbers of the lines that count them
    } schedules[] = {
        {"five within a second", {0, 20, 40, 60, 80}, {4}},
        {"over a second and a half", {0, 100, 150, 200, 1500, 1600, 1700}, {4, 2}},
        {"only one", {0}, {}},
    };
    const std::string content = MakeContent(100 * 1024, 25);
    CTftpServer server;
    server.Put("few.bin", content);
    server.SwitchOptionsOn();
    ASSERT_NO_FATAL_FAILURE(StartIdle(&server));
    for (const CTransferShape& shape : kShapes) {
        SCOPED_TRACE(shape.szWhat);
        for (const auto& schedule : schedules) {
            SCOPED_TRACE(schedule.szWhat);
            CRequester requester;
            uint16_t previous = 0;
            ASSERT_TRUE(IntoSecondWindow(&requester, shape, "few.bin", content, &previous));
            const CClock::time_point start = CClock::now();
            for (int atMs : schedule.sendAtMs) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(atMs));
                requester.Ack(previous);
            }
            EndWithError(&server, requester);
        }
    }
    auto transfers = ByTransfer(server.StopAndReadLog());
    ASSERT_EQ(transfers.size(), std::size(kShapes) * std::size(schedules));
    auto transfer = transfers.begin();
    for (const CTransferShape& shape : kShapes) {
        for (const auto& schedule : schedules) {
            SCOPED_TRACE(std::string(shape.szWhat) + ", " + schedule.szWhat);
            EXPECT_EQ(CountOf(*transfer, LogText(IDS_DUPLICATE_ACK)), 1);
            EXPECT_EQ(DuplicateCounts(*transfer), schedule.counts);
            EXPECT_EQ(CountOf(*transfer, LogText(IDS_PEER_ERROR)), 1);
            ++transfer;
        }
    }
}

TEST(TftpDuplicateAcks, an_ack_repeated_by_the_requester_does_not_put_off_the_resend) {
    // A requester whose own time-out is shorter than the program's sends its
    // last ACK again and again while the block after it is lost: the block
    // must still come again once the program's wait for the next ACK is over.
    const std::string content = MakeContent(100 * 1024, 22);
    CTftpServer server;
    server.Put("lost.bin", content);
    server.SwitchOptionsOn();
    ASSERT_NO_FATAL_FAILURE(StartIdle(&server));
    for (const CTransferShape& shape : kShapes) {
        SCOPED_TRACE(shape.szWhat);
        CRequester requester;
        uint16_t previous = 0;
        ASSERT_TRUE(IntoSecondWindow(&requester, shape, "lost.bin", content, &previous));
        // The rest of the window in flight is taken for lost too.
        requester.Drain(0);

        const auto lost = static_cast<uint16_t>(previous + 1);
        const CClock::time_point start = CClock::now();
        const CClock::time_point end =
            start + std::chrono::milliseconds(kProgramReplyWaitMs + 1500);
        bool bAgain = false;
        while (!bAgain && CClock::now() < end) {
            requester.Ack(previous);
            for (CClock::time_point next = CClock::now() + std::chrono::milliseconds(400);
                 !bAgain && CClock::now() < std::min(next, end);) {
                Bytes datagram = requester.Next(50);
                bAgain = IsData(datagram) && BlockOf(datagram) == lost;
            }
        }
        EXPECT_TRUE(bAgain) << "block " << lost << " did not come again within "
                            << kProgramReplyWaitMs + 1500 << " ms while its previous block was "
                            << "acknowledged every 400 ms";
        if (bAgain) {
            std::printf(
                "%s: block %d again after %lld ms\n", shape.szWhat, lost,
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(CClock::now() - start)
                        .count()));
        }
        EndWithError(&server, requester);
    }
    auto log = server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_DUPLICATE_ACK)), static_cast<int>(std::size(kShapes)));
    EXPECT_EQ(CountOf(log, LogText(IDS_RECEIVE_FAILED)), 0);
}

TEST(TftpStrayDatagrams, the_transfer_passes_over_them_and_goes_on) {
    auto junk = [](std::size_t length) {
        // 0xFFFF is no opcode; the rest is a pattern that is no packet either.
        Bytes bytes(length);
        for (std::size_t i = 0; i < length; ++i) {
            bytes[i] = i < 2 ? 0xFF : static_cast<uint8_t>(0xA5 ^ (i * 7));
        }
        return bytes;
    };
    // The block in flight is filled in for the DATA packet.
    const struct {
        const char* szWhat;
        Bytes datagram;
    } strays[] = {
        {"an empty datagram", {}},
        {"one byte", junk(1)},
        {"an ACK cut off after 3 bytes", {0, 4, 0}},
        {"600 bytes of junk", junk(600)},
        {"2000 bytes of junk", junk(2000)},
        {"65000 bytes of junk", junk(65000)},
        {"a DATA packet", MakeData(0, "requesters send no data")},
        {"a read request", MakeRequest(1, "strays.bin")},
        {"a write request", MakeRequest(2, "strays.bin")},
    };
    CTftpServer server;
    server.SwitchOptionsOn();
    ASSERT_NO_FATAL_FAILURE(StartIdle(&server));
    for (const CTransferShape& shape : kShapes) {
        SCOPED_TRACE(shape.szWhat);
        const std::size_t blockSize = shape.blockSize;
        const auto window = static_cast<std::size_t>(shape.windowSize);
        const bool bWindowed = window > 1;
        // A window for each stray and two more, the last block short.
        const std::string content = MakeContent((std::size(strays) + 2) * window * blockSize + 77,
                                                static_cast<uint32_t>(23 + window));
        const std::size_t blocks = content.size() / blockSize + 1;
        const std::string name = "strays" + std::to_string(window) + ".bin";
        server.Put(name, content);
        CRequester requester;
        ASSERT_TRUE(requester.Request(name, shape.Options()));
        std::string after = "before any stray";
        if (bWindowed) {
            EXPECT_EQ(requester.Next(), MakeOack(shape.Options()));
            // Every stray while the OACK waits for its ACK 0.
            for (const auto& stray : strays) {
                EXPECT_TRUE(requester.Send(stray.datagram)) << stray.szWhat;
            }
            requester.Ack(0);
            after = "after every stray in answer to the OACK";
        }
        // One stray in each window, sent after its last block came and
        // before its ACK; then the rest of the file.
        bool bGoesOn = true;
        for (std::size_t i = 0, first = 1; bGoesOn && first <= blocks; ++i) {
            SCOPED_TRACE(after);
            const std::size_t last = std::min(first + window - 1, blocks);
            bGoesOn = requester.ExpectBlocks(static_cast<int>(first), static_cast<int>(last),
                                             content, blockSize, bWindowed);
            if (bGoesOn && i < std::size(strays)) {
                Bytes datagram = strays[i].datagram;
                if (IsData(datagram)) {
                    datagram[2] = static_cast<uint8_t>(last >> 8);
                    datagram[3] = static_cast<uint8_t>(last & 0xFF);
                }
                EXPECT_TRUE(requester.Send(datagram)) << strays[i].szWhat;
                after =
                    std::string("after ") + strays[i].szWhat + " at block " + std::to_string(last);
            }
            if (bGoesOn) {
                requester.Ack(static_cast<uint16_t>(last));
            }
            first = last + 1;
        }
        EXPECT_TRUE(server.WaitForTransfersToEnd());
        if (bWindowed) {
            std::printf("%s: %d copies of earlier blocks passed over\n", shape.szWhat,
                        requester.OlderCopies());
        } else {
            // Nothing more in lock step, where nothing is sent again within
            // the test's time: no stray was answered.
            Bytes extra = requester.Next(200);
            EXPECT_TRUE(extra.empty()) << "after the last ACK: " << Describe(extra);
        }
    }
    auto log = server.StopAndReadLog();
    for (const CTransferShape& shape : kShapes) {
        const std::string path =
            server.Program().PathOf("strays" + std::to_string(shape.windowSize) + ".bin");
        EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, path)), 1) << path;
    }
    EXPECT_EQ(CountOf(log, LogText(IDS_RECEIVE_FAILED)), 0);
    EXPECT_EQ(CountOf(log, LogText(IDS_PEER_ERROR)), 0);
}

TEST(TftpForgedIcmp, port_unreachable_reports_mid_transfer_end_nothing) {
    // Anyone on the path can send an ICMP "port unreachable" naming a
    // transfer's ports; the connected transfer socket reports it as a failed
    // receive or send. Each window gets one while the program waits for its
    // ACK, one just before the ACK and a run of them just after it, while the
    // program sends the next window.
    CTftpServer server;
    server.SwitchOptionsOn();
    ASSERT_NO_FATAL_FAILURE(StartIdle(&server));
    for (const CTransferShape& shape : kShapes) {
        SCOPED_TRACE(shape.szWhat);
        const std::size_t blockSize = shape.blockSize;
        const auto window = static_cast<std::size_t>(shape.windowSize);
        const bool bWindowed = window > 1;
        const std::string content =
            MakeContent(12 * window * blockSize + 99, static_cast<uint32_t>(31 + window));
        const std::size_t blocks = content.size() / blockSize + 1;
        const std::string name = "icmp" + std::to_string(window) + ".bin";
        server.Put(name, content);
        CRequester requester;
        ASSERT_TRUE(requester.Request(name, shape.Options()));
        if (bWindowed) {
            ASSERT_EQ(requester.Next(), MakeOack(shape.Options()));
            ForgeUnreachable(requester);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            requester.Ack(0);
        }
        bool bGoesOn = true;
        for (std::size_t first = 1; bGoesOn && first <= blocks; first += window) {
            const std::size_t last = std::min(first + window - 1, blocks);
            bGoesOn = requester.ExpectBlocks(static_cast<int>(first), static_cast<int>(last),
                                             content, blockSize, bWindowed);
            if (!bGoesOn) {
                break;
            }
            if (first == 1) {
                // In lock step DATA 1 came from the waiting stage; the
                // transfer's own thread takes over with its ACK.
                requester.Ack(static_cast<uint16_t>(last));
                continue;
            }
            ForgeUnreachable(requester);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ForgeUnreachable(requester);
            requester.Ack(static_cast<uint16_t>(last));
            // A run of them as the ACK is taken: some land while the
            // program sends the next block or burst.
            for (int i = 0; i < 30; ++i) {
                ForgeUnreachable(requester);
            }
        }
        EXPECT_TRUE(bGoesOn) << "the transfer stopped after a forged report";
        EXPECT_TRUE(server.WaitForTransfersToEnd());
    }
    auto log = server.StopAndReadLog();
    for (const CTransferShape& shape : kShapes) {
        const std::string path =
            server.Program().PathOf("icmp" + std::to_string(shape.windowSize) + ".bin");
        EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, path)), 1) << path;
    }
    EXPECT_EQ(CountOf(log, LogText(IDS_RECEIVE_FAILED)), 0);
    EXPECT_EQ(CountOf(log, LogText(IDS_DATA_SHORT)), 0);
}

TEST(TftpWindowBounds, windowsize_past_the_bound_is_answered_with_the_bound) {
    CTftpServer server;
    // Large enough for a full first block of the largest size.
    const std::string content = MakeContent(70000, 24);
    server.Put("bounds.bin", content);
    server.SwitchOptionsOn();
    ASSERT_NO_FATAL_FAILURE(StartIdle(&server));
    const struct {
        const char* szWhat;
        TftpOptionList asked;
        TftpOptionList answered;
    } cases[] = {
        {"the bound itself",
         {{"blksize", "8"}, {"windowsize", "32768"}},
         {{"blksize", "8"}, {"windowsize", "32768"}}},
        {"one past the bound",
         {{"blksize", "8"}, {"windowsize", "32769"}},
         {{"blksize", "8"}, {"windowsize", "32768"}}},
        {"the largest block number",
         {{"blksize", "8"}, {"windowsize", "65535"}},
         {{"blksize", "8"}, {"windowsize", "32768"}}},
        {"past 16 bits",
         {{"blksize", "8"}, {"windowsize", "65536"}},
         {{"blksize", "8"}, {"windowsize", "32768"}}},
        {"past 32 bits",
         {{"blksize", "8"}, {"windowsize", "4294967296"}},
         {{"blksize", "8"}, {"windowsize", "32768"}}},
        {"past 64 bits",
         {{"windowsize", "99999999999999999999999"}, {"blksize", "8"}},
         {{"windowsize", "32768"}, {"blksize", "8"}}},
        // 1048576 / (512 + 4) and 1048576 / (65464 + 4) blocks fill the
        // window buffer.
        {"cut by the buffer for 512-byte blocks",
         {{"windowsize", "65536"}},
         {{"windowsize", "2032"}}},
        {"cut by the buffer for the largest blocks",
         {{"blksize", "65464"}, {"windowsize", "100"}},
         {{"blksize", "65464"}, {"windowsize", "16"}}},
        {"zero, left out", {{"blksize", "8"}, {"windowsize", "0"}}, {{"blksize", "8"}}},
        {"not a number, left out", {{"blksize", "8"}, {"windowsize", "4x"}}, {{"blksize", "8"}}},
    };
    std::map<std::string, int> accepted;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.szWhat);
        CRequester requester;
        ASSERT_TRUE(requester.Request("bounds.bin", test.asked));
        EXPECT_EQ(requester.Next(), MakeOack(test.answered));
        ++accepted[AcceptedText(test.answered)];
        // The window it answered is the one it sends with: the transfer
        // starts with its first block.
        requester.Ack(0);
        std::size_t blockSize = 512;
        for (const auto& [name, value] : test.answered) {
            blockSize = name == "blksize" ? std::stoul(value) : blockSize;
        }
        Bytes first = requester.Next();
        EXPECT_TRUE(first == MakeData(1, content.substr(0, blockSize)))
            << "got " << Describe(first) << ", expected DATA 1 of " << blockSize << " bytes";
        EXPECT_TRUE(requester.Send(MakeError(0, "enough")));
        EXPECT_TRUE(server.WaitForTransfersToEnd());
    }
    auto log = server.StopAndReadLog();
    for (const auto& [text, count] : accepted) {
        EXPECT_EQ(CountOf(log, LogText(IDS_OPTIONS_ACCEPTED, text)), count) << text;
    }
    EXPECT_EQ(CountOf(log, LogText(IDS_PEER_ERROR)), static_cast<int>(std::size(cases)));
}

}  // namespace
