// The read transfer of the real program, driven packet by packet from a raw
// UDP socket on loopback: every byte that comes back is compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "lang/resource_ids.h"
#include "tests/support/lang_strings.h"
#include "tests/tftp/tftp_peer.h"
#include "tftp/tftp_transfer.h"

namespace {

// Ample for a reply that must come. A reply that must not come is looked for
// behind something the server does afterwards: the next DATA it sends, or the
// end of the program (after which all it ever sent is queued at the peer).
constexpr int kReplyMs = 5000;

class TftpCycle : public testing::Test {
  protected:
    void SetUp() override {
        m_server.Put("three", m_three);
        ASSERT_TRUE(m_server.Start()) << "port 69 never opened";
    }

    // Receives the next datagram and checks it is DATA `block` with `payload`;
    // remembers the transfer's port.
    void ExpectData(const CTftpPeer& peer, uint16_t block, const std::string& payload) {
        Bytes datagram;
        uint16_t port = 0;
        ASSERT_TRUE(peer.Receive(&datagram, &port, kReplyMs)) << "no DATA " << block;
        EXPECT_EQ(datagram, MakeData(block, payload)) << "DATA " << block;
        EXPECT_NE(port, 69);
        if (m_transferPort == 0) {
            m_transferPort = port;
        }
        EXPECT_EQ(port, m_transferPort) << "DATA from another port";
    }
    void ExpectReply(const CTftpPeer& peer, const Bytes& expected, const std::string& what) {
        Bytes datagram;
        ASSERT_TRUE(peer.Receive(&datagram, nullptr, kReplyMs)) << "no reply to " << what;
        EXPECT_EQ(datagram, expected) << what;
    }
    void Ack(const CTftpPeer& peer, uint16_t block) {
        ASSERT_TRUE(peer.Send(MakeAck(block), m_transferPort));
    }
    std::string Block(int k) const { return m_three.substr((k - 1) * 512, 512); }

    CTftpServer m_server;
    // Three full blocks and a last one of 100 bytes.
    const std::string m_three = MakeContent(3 * 512 + 100);
    uint16_t m_transferPort = 0;
};

TEST_F(TftpCycle, files_of_every_edge_size_go_out_in_the_right_blocks) {
    const std::size_t sizes[] = {0, 1, 511, 512, 513, 1000, 1024};
    for (std::size_t size : sizes) {
        m_server.Put("f" + std::to_string(size), MakeContent(size, static_cast<uint32_t>(size)));
    }
    std::vector<std::unique_ptr<CTftpPeer>> peers;
    for (std::size_t size : sizes) {
        SCOPED_TRACE("size " + std::to_string(size));
        const std::string content = MakeContent(size, static_cast<uint32_t>(size));
        CTftpPeer& peer = *peers.emplace_back(std::make_unique<CTftpPeer>());
        m_transferPort = 0;
        ASSERT_TRUE(peer.Send(MakeRequest(1, "f" + std::to_string(size))));
        uint16_t block = 1;
        for (std::size_t offset = 0;; offset += 512, ++block) {
            std::string payload = content.substr(std::min(offset, size), 512);
            ExpectData(peer, block, payload);
            Ack(peer, block);
            if (payload.size() < 512) {
                break;
            }
        }
    }
    ASSERT_TRUE(m_server.WaitForTransfersToEnd());
    auto log = m_server.StopAndReadLog();
    for (const auto& peer : peers) {
        EXPECT_FALSE(peer->HasPending()) << "something came after the last ACK";
    }
    for (std::size_t size : sizes) {
        std::string path = m_server.Program().PathOf("f" + std::to_string(size));
        EXPECT_EQ(CountOf(log, LogText(IDS_SENDING, path)), 1) << path;
        EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, path)), 1) << path;
    }
    EXPECT_EQ(CountOf(log, LogText(IDS_REQUEST_TAKEN, std::string("127.0.0.1"))), 7);
}

TEST_F(TftpCycle,
       duplicate_acks_of_the_previous_block_are_logged_once_counted_and_answered_with_nothing) {
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(1, "three")));
    ExpectData(peer, 1, Block(1));
    // Each duplicate goes out right before the ACK that moves the transfer
    // on: a server that answered the duplicate would send the block in
    // flight again before the next one.
    Ack(peer, 0);  // ACK of block 0 while block 1 is in flight
    Ack(peer, 1);
    ExpectData(peer, 2, Block(2));
    Ack(peer, 1);  // previous block again
    Ack(peer, 2);
    ExpectData(peer, 3, Block(3));
    Ack(peer, 3);
    ExpectData(peer, 4, m_three.substr(3 * 512));
    Ack(peer, 4);
    auto log = m_server.StopAndReadLog();
    // The first duplicate gets its line; later ones are counted, and the
    // count is logged when the transfer ends.
    EXPECT_EQ(CountOf(log, LogText(IDS_DUPLICATE_ACK)), 1);
    EXPECT_EQ(CountOf(log, LogText(IDS_DUPLICATE_ACKS_COUNTED, 1)), 1);
    EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, m_server.Program().PathOf("three"))), 1);
}

TEST_F(TftpCycle, a_requester_that_acknowledges_every_copy_gets_every_block_once) {
    // A real client acknowledges every DATA it receives, duplicates too. One
    // duplicated ACK early on, and a pause before each ACK as on a real
    // network: were the duplicate answered with the block again, each later
    // block would go out twice.
    const std::string content = MakeContent(40 * 512 + 200, 5);
    m_server.Put("forty.bin", content);
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(1, "forty.bin")));
    std::map<uint16_t, int> copies;
    std::string received;
    uint16_t port = 0;
    for (;;) {
        Bytes datagram;
        ASSERT_TRUE(peer.Receive(&datagram, &port, kReplyMs)) << "stalled at " << received.size();
        ASSERT_GE(datagram.size(), 4u);
        uint16_t block = static_cast<uint16_t>(datagram[2] << 8 | datagram[3]);
        if (++copies[block] == 1) {
            received.append(datagram.begin() + 4, datagram.end());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(peer.Send(MakeAck(block), port));
        if (block == 1 && copies[block] == 1) {
            ASSERT_TRUE(peer.Send(MakeAck(block), port));  // the duplicate
        }
        if (datagram.size() < 516) {
            break;
        }
    }
    EXPECT_EQ(received, content);
    for (const auto& [block, count] : copies) {
        EXPECT_EQ(count, 1) << "block " << block << " went out " << count << " times";
    }
    ASSERT_TRUE(m_server.WaitForTransfersToEnd());
    EXPECT_FALSE(peer.HasPending()) << "something came after the last ACK";
}

TEST_F(TftpCycle, a_lost_block_goes_out_again_when_the_requester_times_out_before_this_side) {
    // A requester whose own time-out is shorter than the reply wait (tftp-hpa
    // with rexmt 1) repeats its last ACK after a lost block: the block goes
    // out again at once, not at the end of the reply wait, which would meet
    // the requester just as its timer fires again. A copy of an ACK that
    // follows the block at once still brings nothing.
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(1, "three")));
    ASSERT_NO_FATAL_FAILURE(ExpectData(peer, 1, Block(1)));
    Ack(peer, 1);
    // DATA 2 "lost": the requester never takes it and times out after 1 s.
    ASSERT_NO_FATAL_FAILURE(ExpectData(peer, 2, Block(2)));
    Ack(peer, 1);  // a copy right behind the block: no resend
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto repeated = std::chrono::steady_clock::now();
    Ack(peer, 1);
    ASSERT_NO_FATAL_FAILURE(ExpectData(peer, 2, Block(2)));
    const auto waited = std::chrono::steady_clock::now() - repeated;
    EXPECT_LT(waited, std::chrono::milliseconds(700))
        << "sent again on the repeated ACK, not at the end of the 2 s reply wait";
    Ack(peer, 2);
    ASSERT_NO_FATAL_FAILURE(ExpectData(peer, 3, Block(3)));
    Ack(peer, 3);
    ASSERT_NO_FATAL_FAILURE(ExpectData(peer, 4, m_three.substr(3 * 512)));
    Ack(peer, 4);
    ASSERT_TRUE(m_server.WaitForTransfersToEnd());
    EXPECT_FALSE(peer.HasPending()) << "the copy of ACK 1 brought DATA 2 once more";
}

TEST_F(TftpCycle, stale_and_future_acks_and_other_packets_send_nothing) {
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(1, "three")));
    ExpectData(peer, 1, Block(1));
    Ack(peer, 1);
    ExpectData(peer, 2, Block(2));
    Ack(peer, 2);
    ExpectData(peer, 3, Block(3));
    const auto firstDataThree = std::chrono::steady_clock::now();
    // Each of these must be met with silence. What the server does next is
    // send DATA 3 again once its wait for ACK 3 expires (it reads them all
    // before that), so the next datagram must be that copy, and no earlier.
    const Bytes ignored[] = {
        MakeRequest(1, "three"),
        MakeRequest(2, "three"),
        MakeData(3, "xyz"),
        {0, 4, 0},
        {0, 5},
        {},
        {0, 9, 0, 3},
    };
    for (const Bytes& datagram : ignored) {
        ASSERT_TRUE(peer.Send(datagram, m_transferPort));
    }
    Ack(peer, 1);  // k-2
    Ack(peer, 4);  // k+1
    Ack(peer, 60000);
    ExpectData(peer, 3, Block(3));
    EXPECT_GE(std::chrono::steady_clock::now() - firstDataThree,
              std::chrono::milliseconds(kReplyWaitMs * 3 / 4))
        << "DATA 3 came again before its wait for the ACK expired";
    // Packets that are not ACKs leave the queue alone: the ACK right behind
    // them still moves the transfer on.
    ASSERT_TRUE(peer.Send(MakeRequest(1, "three"), m_transferPort));
    ASSERT_TRUE(peer.Send(MakeData(1, "x"), m_transferPort));
    ASSERT_TRUE(peer.Send({0, 4, 0}, m_transferPort));
    Ack(peer, 3);
    ExpectData(peer, 4, m_three.substr(3 * 512));
    Ack(peer, 4);
    ASSERT_TRUE(m_server.WaitForTransfersToEnd());
    auto log = m_server.StopAndReadLog();
    EXPECT_FALSE(peer.HasPending()) << "something came after the last ACK";
    EXPECT_EQ(CountOf(log, LogText(IDS_DUPLICATE_ACK)), 0);
    EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, m_server.Program().PathOf("three"))), 1);
}

TEST_F(TftpCycle, error_from_the_requester_ends_the_transfer_without_reply) {
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(1, "three")));
    ExpectData(peer, 1, Block(1));
    ASSERT_TRUE(peer.Send(MakeError(0, "stop"), m_transferPort));
    Ack(peer, 1);  // the transfer is gone: nothing moves any more
    ASSERT_TRUE(m_server.WaitForTransfersToEnd());
    auto log = m_server.StopAndReadLog();
    EXPECT_FALSE(peer.HasPending()) << "the ERROR was answered or the transfer went on";
    EXPECT_EQ(CountOf(log, LogText(IDS_PEER_ERROR)), 1);
    EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, m_server.Program().PathOf("three"))), 0);
}

TEST_F(TftpCycle, write_request_is_logged_and_gets_nothing_or_the_open_error) {
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(2, "three")));
    CTftpPeer other;
    ASSERT_TRUE(other.Send(MakeRequest(2, "missing")));
    ExpectReply(other, MakeError(0, "No such file or directory"), "WRQ of a missing file");
    ASSERT_TRUE(m_server.WaitForTransfersToEnd());
    auto log = m_server.StopAndReadLog();
    EXPECT_FALSE(peer.HasPending()) << "a write request was answered";
    EXPECT_EQ(CountOf(log, LogText(IDS_REQUEST_TAKEN, std::string("127.0.0.1"))), 2);
    EXPECT_EQ(CountOf(log, LogText(IDS_NOT_READ_REQUEST, 2)), 1);
    EXPECT_EQ(CountOf(log, LogText(IDS_OPEN_FAILED, m_server.Program().PathOf("missing"))), 1);
}

TEST_F(TftpCycle, two_transfers_at_once_use_two_ports_other_than_69) {
    m_server.Put("sub/inner.bin", "inner");
    CTftpPeer first;
    CTftpPeer second;
    ASSERT_TRUE(first.Send(MakeRequest(1, "three")));
    ASSERT_TRUE(second.Send(MakeRequest(1, "sub/inner.bin", "netascii")));
    Bytes one;
    Bytes two;
    uint16_t firstPort = 0;
    uint16_t secondPort = 0;
    ASSERT_TRUE(first.Receive(&one, &firstPort, kReplyMs));
    ASSERT_TRUE(second.Receive(&two, &secondPort, kReplyMs));
    EXPECT_EQ(one, MakeData(1, Block(1)));
    EXPECT_EQ(two, MakeData(1, "inner"));
    EXPECT_NE(firstPort, 69);
    EXPECT_NE(secondPort, 69);
    EXPECT_NE(firstPort, secondPort);
    ASSERT_TRUE(second.Send(MakeAck(1), secondPort));
    ASSERT_TRUE(first.Send(MakeAck(1), firstPort));
    ASSERT_TRUE(first.Receive(&one, nullptr, kReplyMs));
    EXPECT_EQ(one, MakeData(2, Block(2)));
    // An ACK from another port is not the requester's and moves nothing: the
    // next DATA the first requester sees is the one its own ACK 2 brings.
    ASSERT_TRUE(second.Send(MakeAck(2), firstPort));
    ASSERT_TRUE(first.Send(MakeAck(2), firstPort));
    ASSERT_TRUE(first.Receive(&one, nullptr, kReplyMs));
    EXPECT_EQ(one, MakeData(3, Block(3)));
    ASSERT_TRUE(first.Send(MakeAck(3), firstPort));
    ASSERT_TRUE(first.Receive(&one, nullptr, kReplyMs));
    ASSERT_TRUE(first.Send(MakeAck(4), firstPort));
    ASSERT_TRUE(m_server.WaitForTransfersToEnd());
    auto log = m_server.StopAndReadLog();
    EXPECT_FALSE(first.HasPending());
    EXPECT_FALSE(second.HasPending()) << "the foreign ACK was answered";
    EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, m_server.Program().PathOf("sub/inner.bin"))),
              1);
}

TEST_F(TftpCycle, netascii_request_receives_the_bytes_unchanged) {
    using std::string_literals::operator""s;
    const std::string text = "line\r\nbare\nlone\r cr-nul\r\0end\n"s;
    m_server.Put("text.txt", text);
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(1, "text.txt", "netascii")));
    ExpectData(peer, 1, text);
}

TEST_F(TftpCycle, malformed_requests_get_illegal_operation_or_nothing_and_open_nothing) {
    using std::string_literals::operator""s;
    const Bytes illegal = MakeError(4, "Illegal TFTP operation");
    const auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    const struct {
        const char* szWhat;
        Bytes datagram;
        bool answered;  // with ERROR 4
        int loggedOpcode;
    } cases[] = {
        {"empty datagram", {}, true, -1},
        {"one byte", {0}, true, -1},
        {"bare RRQ opcode", {0, 1}, true, 1},
        {"RRQ name without NUL", bytes("\0\1three"s), true, 1},
        {"RRQ without mode", bytes("\0\1three\0"s), true, 1},
        {"RRQ mode without NUL", bytes("\0\1three\0octet"s), true, 1},
        {"WRQ name without NUL", bytes("\0\2three"s), false, 2},
        {"DATA name without NUL", bytes("\0\3three"s), false, 3},
        {"ACK k+1 on port 69", {0, 4, 1, 1}, false, 4},
        {"opcode 0xFFFF", bytes("\xff\xffthree\0"s), false, -1},
    };
    std::vector<std::unique_ptr<CTftpPeer>> peers;
    for (const auto& test : cases) {
        CTftpPeer& peer = *peers.emplace_back(std::make_unique<CTftpPeer>());
        ASSERT_TRUE(peer.Send(test.datagram));
        if (test.answered) {
            ExpectReply(peer, illegal, test.szWhat);
        }
    }
    ASSERT_TRUE(m_server.WaitForTransfersToEnd());
    auto log = m_server.StopAndReadLog();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(peers[i]->HasPending()) << cases[i].szWhat;
    }
    for (int opcode : {-1, 1, 2, 3, 4}) {
        int expected = 0;
        for (const auto& test : cases) {
            expected += test.loggedOpcode == opcode ? 1 : 0;
        }
        EXPECT_EQ(CountOf(log, LogText(IDS_NOT_READ_REQUEST, opcode)), expected)
            << "opcode " << opcode;
    }
    EXPECT_EQ(CountOf(log, LogText(IDS_SENDING, m_server.Program().PathOf("three"))), 0);
}

// An ACK, DATA or ERROR sent to port 69 with no name before its first zero
// byte reads as a request for the served folder itself: it gets the ERROR
// that open gives, as ever, but its line says what it is, not that the
// folder cannot be opened.
TEST_F(TftpCycle, stray_packets_on_port_69_are_logged_as_no_read_request_and_name_no_file) {
    const struct {
        const char* szWhat;
        Bytes datagram;
        int opcode;
    } cases[] = {
        {"ACK 1", MakeAck(1), 4},
        {"DATA 1", {0, 3, 0, 1, 'd', 'a', 't', 'a'}, 3},
        {"ERROR 0", {0, 5, 0, 0, 'n', 'o', 0}, 5},
    };
    for (const auto& test : cases) {
        CTftpPeer peer;
        ASSERT_TRUE(peer.Send(test.datagram));
        ExpectReply(peer, MakeError(0, "Is a directory"), test.szWhat);
    }
    ASSERT_TRUE(m_server.WaitForTransfersToEnd());
    auto log = m_server.StopAndReadLog();
    for (const auto& test : cases) {
        EXPECT_EQ(CountOf(log, LogText(IDS_NOT_READ_REQUEST, test.opcode)), 1) << test.szWhat;
    }
    EXPECT_EQ(CountOf(log, LogText(IDS_OPEN_FAILED, m_server.Program().Dir())), 0);
    EXPECT_EQ(CountOf(log, LogText(IDS_REQUEST_TAKEN, std::string("127.0.0.1"))),
              static_cast<int>(std::size(cases)));
}

TEST_F(TftpCycle, names_outside_the_directory_too_long_or_not_files_are_refused) {
    m_server.Put("sub/inner.bin", "inner");
    m_server.Put("...", "dots");
    const std::string dir = m_server.Program().Dir();
    const std::string longName(260 - dir.size(), 'n');
    const struct {
        std::string name;
        Bytes reply;
    } cases[] = {
        {"../three", MakeError(2, "Access violation")},
        {"sub/../../three", MakeError(2, "Access violation")},
        {"sub/../three", MakeError(2, "Access violation")},
        {"..", MakeError(2, "Access violation")},
        {dir + "three", MakeError(2, "Access violation")},
        {"/etc/passwd", MakeError(2, "Access violation")},
        {longName, MakeError(0, "File name too long")},
        {"", MakeError(0, "Is a directory")},
        {"sub", MakeError(0, "Is a directory")},
        {"sub/", MakeError(0, "Is a directory")},
        {"missing", MakeError(0, "No such file or directory")},
        {"three/x", MakeError(0, "Not a directory")},
        {"sub/inner.bin", MakeData(1, "inner")},
        {"...", MakeData(1, "dots")},
    };
    for (const auto& test : cases) {
        CTftpPeer peer;
        ASSERT_TRUE(peer.Send(MakeRequest(1, test.name)));
        ExpectReply(peer, test.reply, "name \"" + test.name + "\"");
    }
    auto log = m_server.StopAndReadLog();
    for (const auto& test : cases) {
        bool refused = test.reply[1] == 5;
        EXPECT_EQ(CountOf(log, LogText(IDS_OPEN_FAILED, dir + test.name)), refused ? 1 : 0)
            << "name \"" << test.name << "\"";
    }
}

TEST_F(TftpCycle, datagram_of_516_bytes_starts_a_transfer_and_517_does_not) {
    Bytes longest = MakeRequest(1, std::string(516 - 2 - 1 - 6, 'n'));
    ASSERT_EQ(longest.size(), 516u);
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(longest));
    ExpectReply(peer, MakeError(0, "File name too long"), "516 bytes");
    Bytes tooLong = MakeRequest(1, std::string(516 - 2 - 1 - 6 + 1, 'n'));
    ASSERT_TRUE(peer.Send(tooLong));
    // The listener takes datagrams in order: once a request sent behind the
    // long one is answered, the long one has been dealt with.
    ASSERT_TRUE(peer.Send(longest));
    ExpectReply(peer, MakeError(0, "File name too long"), "516 bytes again");
    ASSERT_TRUE(m_server.WaitForTransfersToEnd());
    auto log = m_server.StopAndReadLog();
    EXPECT_FALSE(peer.HasPending()) << "a datagram of 517 bytes was answered";
    EXPECT_EQ(CountOf(log, LogText(IDS_RECVFROM_FAILED, EMSGSIZE)), 1);
    EXPECT_EQ(CountOf(log, LogText(IDS_REQUEST_TAKEN, std::string("127.0.0.1"))), 2);
}

TEST_F(TftpCycle, silent_requester_gets_the_first_block_twice_then_is_given_up) {
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(1, "three")));
    // Stray datagrams keep coming; the wait for the ACK still ends on time,
    // and none of them counts as an acknowledgement.
    int copies = 0;
    for (;;) {
        Bytes datagram;
        uint16_t port = 0;
        if (!peer.Receive(&datagram, &port, 4000)) {
            break;
        }
        EXPECT_EQ(datagram, MakeData(1, Block(1)));
        ++copies;
        ASSERT_TRUE(peer.Send({0, 3, 0, 0}, port));
    }
    EXPECT_EQ(copies, 2) << "the first send and one more after the first expired wait";
    auto log = m_server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_RECEIVE_FAILED)), 1);
}

TEST_F(TftpCycle, requester_gone_after_its_first_ack_gets_four_more_copies) {
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(1, "three")));
    ExpectData(peer, 1, Block(1));
    Ack(peer, 1);
    int copies = 0;
    Bytes datagram;
    while (peer.Receive(&datagram, nullptr, 4000)) {
        EXPECT_EQ(datagram, MakeData(2, Block(2)));
        ++copies;
    }
    EXPECT_EQ(copies, 5) << "the first send and four more after each expired wait";
    auto log = m_server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_RECEIVE_FAILED)), 1);
}

TEST_F(TftpCycle, block_numbers_wrap_to_zero_past_65535) {
    const std::size_t size = 65536u * 512u + 100u;
    const std::string big = MakeContent(size, 7);
    m_server.Put("big.bin", big);
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(1, "big.bin")));
    uint16_t port = 0;
    std::size_t received = 0;
    uint16_t expectedBlock = 1;
    bool sawZero = false;
    for (;;) {
        Bytes datagram;
        ASSERT_TRUE(peer.Receive(&datagram, &port, kReplyMs)) << "stalled at " << received;
        ASSERT_GE(datagram.size(), 4u);
        uint16_t block = static_cast<uint16_t>(datagram[2] << 8 | datagram[3]);
        ASSERT_EQ(block, expectedBlock) << "at byte " << received;
        sawZero = sawZero || block == 0;
        ASSERT_EQ(std::string(datagram.begin() + 4, datagram.end()),
                  big.substr(received, datagram.size() - 4))
            << "at byte " << received;
        received += datagram.size() - 4;
        ASSERT_TRUE(peer.Send(MakeAck(block), port));
        if (datagram.size() < 516) {
            break;
        }
        ++expectedBlock;
    }
    EXPECT_EQ(received, size);
    EXPECT_TRUE(sawZero);
    EXPECT_EQ(expectedBlock, 1) << "65537 blocks end with block number 1";
}

TEST_F(TftpCycle, resends_across_read_ahead_refills_send_the_same_bytes) {
    // Blocks 8, 9 and 41 sit on either side of the file's reads (a page
    // first, then 16 KiB at a time): an expired wait at each of them must
    // bring back the very block in flight, and the file arrives whole.
    const std::size_t size = 4096 + 16384 + 3 * 512 + 77;
    const std::string content = MakeContent(size, 11);
    m_server.Put("ahead.bin", content);
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(1, "ahead.bin")));
    const auto blockOf = [&](std::size_t k) { return content.substr((k - 1) * 512, 512); };
    const std::size_t blocks = size / 512 + 1;
    for (std::size_t k = 1; k <= blocks; ++k) {
        ExpectData(peer, static_cast<uint16_t>(k), blockOf(k));
        if (k == 8 || k == 9 || k == 41) {
            ExpectData(peer, static_cast<uint16_t>(k), blockOf(k));  // after the wait
        }
        Ack(peer, static_cast<uint16_t>(k));
    }
    ASSERT_TRUE(m_server.WaitForTransfersToEnd());
    auto log = m_server.StopAndReadLog();
    EXPECT_FALSE(peer.HasPending()) << "something came after the last ACK";
    EXPECT_EQ(CountOf(log, LogText(IDS_DUPLICATE_ACK)), 0);
    EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, m_server.Program().PathOf("ahead.bin"))), 1);
}

TEST_F(TftpCycle, a_file_that_shrinks_mid_transfer_ends_with_an_error_not_a_short_end) {
    // The requester has acknowledged `atBlock` when the file is cut to
    // `newSize` bytes. It gets the old file's bytes as far as the program had
    // read them or the file still holds them, in whole blocks, then ERROR 0
    // saying the file became shorter: never a short block that would pass the
    // rest for the file's end.
    const std::size_t size = 200 * 512 + 77;
    const struct {
        const char* szWhat;
        int atBlock;
        std::size_t newSize;
    } cases[] = {
        {"to nothing, behind what was sent", 50, 0},
        {"mid-block, ahead of what was read", 5, 100 * 512 + 77},
        {"on a block boundary, ahead of what was read", 5, 120 * 512},
    };
    std::vector<std::string> paths;
    std::vector<std::size_t> sent;  // the bytes the file had when found short
    for (const auto& test : cases) {
        SCOPED_TRACE(test.szWhat);
        const std::string name = "shrinks" + std::to_string(paths.size()) + ".bin";
        const std::string content = MakeContent(size, static_cast<uint32_t>(41 + paths.size()));
        m_server.Put(name, content);
        const std::string path = m_server.Program().PathOf(name);
        paths.push_back(path);
        CTftpPeer peer;
        m_transferPort = 0;
        ASSERT_TRUE(peer.Send(MakeRequest(1, name)));
        std::size_t received = 0;
        std::optional<Bytes> ending;
        for (uint16_t k = 1; !ending; ++k) {
            Bytes datagram;
            uint16_t port = 0;
            ASSERT_TRUE(peer.Receive(&datagram, &port, kReplyMs))
                << "nothing after block " << k - 1;
            m_transferPort = port;
            if (datagram.size() >= 2 && datagram[1] == 5) {
                ending = datagram;
                break;
            }
            ASSERT_EQ(datagram, MakeData(k, content.substr(received, 512))) << "DATA " << k;
            received += 512;
            if (k == test.atBlock) {
                ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(test.newSize)), 0);
            }
            Ack(peer, k);
        }
        std::optional<std::string> text = LogText(IDS_READ_FILE_SHRANK_ERROR);
        ASSERT_TRUE(text);
        EXPECT_EQ(*ending, MakeError(0, *text));
        EXPECT_GE(received, static_cast<std::size_t>(test.atBlock) * 512);
        EXPECT_GE(received, test.newSize / 512 * 512);
        // Where the program found the file's end: as far as it had read, or
        // the new size when that lay ahead of it.
        sent.push_back(std::max(received, test.newSize));
        ASSERT_TRUE(m_server.WaitForTransfersToEnd());
        EXPECT_FALSE(peer.HasPending()) << "something came after the ERROR";
    }
    auto log = m_server.StopAndReadLog();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(cases[i].szWhat);
        EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, paths[i])), 0);
        EXPECT_EQ(CountOf(log, FormatLibraryString(IDS_READ_FILE_SHRANK, paths[i].c_str(),
                                                   std::to_string(sent[i]).c_str(),
                                                   std::to_string(size).c_str())),
                  1);
    }
}

}  // namespace
