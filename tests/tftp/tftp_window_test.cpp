// Read-request options against the real program: off by default, the OACK and
// its ACK 0 when switched on, and windowed sending driven packet by packet
// from a raw UDP socket on loopback.
#include <gtest/gtest.h>

#include <string>

#include "lang/resource_ids.h"
#include "tests/tftp/tftp_peer.h"

namespace {

constexpr int kReplyMs = 5000;  // ample for a reply that must come

uint16_t BlockOf(const Bytes& datagram) {
    return static_cast<uint16_t>(datagram[2] << 8 | datagram[3]);
}

class TftpWindow : public testing::Test {
  protected:
    void SetUp() override {
        m_server.Put("eleven", m_eleven);
        m_server.SwitchOptionsOn();
        ASSERT_TRUE(m_server.Start()) << "port 69 never opened";
    }

    // Receives the next datagram from the transfer's port, which it learns
    // from the first one.
    Bytes Next(const CTftpPeer& peer) {
        Bytes datagram;
        uint16_t port = 0;
        EXPECT_TRUE(peer.Receive(&datagram, &port, kReplyMs)) << "nothing came";
        EXPECT_NE(port, 69);
        if (m_port == 0) {
            m_port = port;
        }
        EXPECT_EQ(port, m_port) << "a datagram from another port";
        return datagram;
    }
    // Expects DATA first..last of `content` in `blockSize` blocks, in order.
    void ExpectBlocks(const CTftpPeer& peer, int first, int last, const std::string& content,
                      std::size_t blockSize = 512) {
        for (int k = first; k <= last; ++k) {
            std::size_t offset = static_cast<std::size_t>(k - 1) * blockSize;
            // Compared as a whole, printed only by its header and length.
            Bytes datagram = Next(peer);
            Bytes expected = MakeData(static_cast<uint16_t>(k), content.substr(offset, blockSize));
            EXPECT_TRUE(datagram == expected)
                << "DATA " << k << ": got block " << (datagram.size() >= 4 ? BlockOf(datagram) : -1)
                << " of " << datagram.size() << " bytes, expected " << expected.size();
        }
    }
    void Ack(const CTftpPeer& peer, uint16_t block) const {
        ASSERT_TRUE(peer.Send(MakeAck(block), m_port));
    }

    CTftpServer m_server;
    // Ten full blocks and a last one of 100 bytes.
    const std::string m_eleven = MakeContent(10 * 512 + 100, 3);
    uint16_t m_port = 0;
};

TEST(TftpOptionsOff, requests_with_options_get_plain_512_byte_blocks_by_default) {
    CTftpServer server;
    const std::string content = MakeContent(3000, 9);
    server.Put("image.bin", content);
    ASSERT_TRUE(server.Start());
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(
        1, "image.bin", "octet", {{"blksize", "1468"}, {"windowsize", "16"}, {"tsize", "0"}})));
    Bytes datagram;
    uint16_t port = 0;
    ASSERT_TRUE(peer.Receive(&datagram, &port, kReplyMs));
    EXPECT_EQ(datagram, MakeData(1, content.substr(0, 512)));
    ASSERT_TRUE(peer.Send(MakeAck(1), port));
    ASSERT_TRUE(peer.Receive(&datagram, &port, kReplyMs));
    EXPECT_EQ(datagram, MakeData(2, content.substr(512, 512))) << "one block at a time";
    auto log = server.StopAndReadLog();
    for (const std::string& line : log) {
        EXPECT_EQ(line.find(LogText(IDS_OPTIONS_ACCEPTED, std::string("")).value_or("?")),
                  std::string::npos)
            << line;
    }
}

TEST_F(TftpWindow, the_oack_answers_what_is_accepted_and_nothing_when_none_is) {
    const struct {
        const char* szWhat;
        TftpOptionList asked;
        TftpOptionList answered;  // empty: DATA 1 of 512 bytes comes instead
    } cases[] = {
        {"valid, mixed case",
         {{"BlkSize", "1468"}, {"windowsize", "16"}, {"TSIZE", "0"}, {"timeout", "3"}},
         {{"BlkSize", "1468"}, {"windowsize", "16"}, {"TSIZE", "5220"}, {"timeout", "3"}}},
        {"out of range cut or left out",
         {{"blksize", "70000"}, {"timeout", "0"}, {"windowsize", "0"}},
         {{"blksize", "65464"}}},
        {"unknown beside known", {{"multicast", ""}, {"tsize", "0"}}, {{"tsize", "5220"}}},
        {"only unknown", {{"multicast", ""}, {"rollover", "0"}}, {}},
        {"none accepted", {{"blksize", "4"}, {"windowsize", "x"}}, {}},
        {"no options at all", {}, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.szWhat);
        CTftpPeer peer;
        m_port = 0;
        ASSERT_TRUE(peer.Send(MakeRequest(1, "eleven", "octet", test.asked)));
        if (test.answered.empty()) {
            EXPECT_EQ(Next(peer), MakeData(1, m_eleven.substr(0, 512)));
        } else {
            EXPECT_EQ(Next(peer), MakeOack(test.answered));
        }
        ASSERT_TRUE(peer.Send(MakeError(0, "enough"), m_port));
    }
    auto log = m_server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_OPTIONS_ACCEPTED,
                                   std::string("blksize 1468, windowsize 16, tsize 5220, "
                                               "timeout 3"))),
              1);
    EXPECT_EQ(CountOf(log, LogText(IDS_OPTIONS_ACCEPTED, std::string("blksize 65464"))), 1);
    EXPECT_EQ(CountOf(log, LogText(IDS_OPTIONS_ACCEPTED, std::string("tsize 5220"))), 1);
    EXPECT_EQ(CountOf(log, LogText(IDS_PEER_ERROR)), 6);
}

TEST_F(TftpWindow, an_error_in_answer_to_the_oack_ends_the_transfer) {
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(1, "eleven", "octet", {{"blksize", "1024"}})));
    EXPECT_EQ(Next(peer), MakeOack({{"blksize", "1024"}}));
    ASSERT_TRUE(peer.Send(MakeError(8, "Option negotiation refused"), m_port));
    // The transfer is gone: its ACK 0 moves nothing any more, and the request
    // that follows on the same socket is a new transfer from a new port.
    Ack(peer, 0);
    ASSERT_TRUE(peer.Send(MakeRequest(1, "eleven")));
    Bytes datagram;
    uint16_t port = 0;
    ASSERT_TRUE(peer.Receive(&datagram, &port, kReplyMs));
    EXPECT_EQ(datagram, MakeData(1, m_eleven.substr(0, 512)));
    EXPECT_NE(port, m_port);
    auto log = m_server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_PEER_ERROR)), 1);
    EXPECT_EQ(CountOf(log, LogText(IDS_OPTIONS_ACCEPTED, std::string("blksize 1024"))), 1);
}

TEST_F(TftpWindow, the_window_moves_to_the_block_after_each_ack_inside_it) {
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(1, "eleven", "octet", {{"windowsize", "4"}})));
    EXPECT_EQ(Next(peer), MakeOack({{"windowsize", "4"}}));
    Ack(peer, 0);
    ExpectBlocks(peer, 1, 4, m_eleven);
    // An ACK inside the window: the requester has 1 and 2 and wants the
    // window from 3 on. A server that had sent more than four blocks before
    // waiting would show the fifth first.
    Ack(peer, 2);
    ExpectBlocks(peer, 3, 6, m_eleven);
    // ACKs outside the window move nothing: the previous window's end, one far
    // behind, one ahead of what was sent.
    Ack(peer, 2);
    Ack(peer, 1);
    Ack(peer, 9);
    Ack(peer, 6);
    ExpectBlocks(peer, 7, 10, m_eleven);
    Ack(peer, 10);
    ExpectBlocks(peer, 11, 11, m_eleven);  // the last block, 100 bytes
    Ack(peer, 11);
    auto log = m_server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, m_server.Program().PathOf("eleven"))), 1);
    EXPECT_EQ(CountOf(log, LogText(IDS_DUPLICATE_ACK)), 1);
    EXPECT_EQ(CountOf(log, LogText(IDS_OPTIONS_ACCEPTED, std::string("windowsize 4"))), 1);
}

TEST_F(TftpWindow, an_expired_wait_sends_the_window_again_from_its_first_block) {
    CTftpPeer peer;
    ASSERT_TRUE(
        peer.Send(MakeRequest(1, "eleven", "octet", {{"windowsize", "4"}, {"timeout", "1"}})));
    // The OACK itself is sent again when its ACK 0 does not come.
    const Bytes oack = MakeOack({{"windowsize", "4"}, {"timeout", "1"}});
    EXPECT_EQ(Next(peer), oack);
    EXPECT_EQ(Next(peer), oack);
    Ack(peer, 0);
    ExpectBlocks(peer, 1, 4, m_eleven);
    ExpectBlocks(peer, 1, 4, m_eleven);  // the wait of one second ran out
    Ack(peer, 3);
    ExpectBlocks(peer, 4, 7, m_eleven);
    ExpectBlocks(peer, 4, 7, m_eleven);
    Ack(peer, 7);
    ExpectBlocks(peer, 8, 11, m_eleven);
    Ack(peer, 11);
    auto log = m_server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, m_server.Program().PathOf("eleven"))), 1);
}

TEST_F(TftpWindow, a_silent_requester_gets_the_oack_twice_and_nothing_more) {
    CTftpPeer peer;
    ASSERT_TRUE(
        peer.Send(MakeRequest(1, "eleven", "octet", {{"windowsize", "16"}, {"timeout", "1"}})));
    int copies = 0;
    Bytes datagram;
    while (peer.Receive(&datagram, nullptr, 3000)) {
        EXPECT_EQ(datagram, MakeOack({{"windowsize", "16"}, {"timeout", "1"}}));
        ++copies;
    }
    EXPECT_EQ(copies, 2);
    auto log = m_server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_RECEIVE_FAILED)), 1);
}

TEST_F(TftpWindow, large_blocks_go_out_whole_and_the_file_ends_on_a_short_one) {
    const struct {
        std::size_t blockSize;
        std::size_t fileSize;
    } cases[] = {
        {8, 8 * 5},            // ends with an empty block
        {1468, 1468 * 3 + 1},  // a typical Ethernet block
        {20000, 65464},        // read straight into the packet, not through the read-ahead
        {65464, 65464 * 2 + 7},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE("blksize " + std::to_string(test.blockSize));
        const std::string name = "b" + std::to_string(test.blockSize);
        const std::string content =
            MakeContent(test.fileSize, static_cast<uint32_t>(test.blockSize));
        m_server.Put(name, content);
        CTftpPeer peer;
        m_port = 0;
        ASSERT_TRUE(peer.Send(MakeRequest(
            1, name, "octet", {{"blksize", std::to_string(test.blockSize)}, {"windowsize", "2"}})));
        EXPECT_EQ(Next(peer),
                  MakeOack({{"blksize", std::to_string(test.blockSize)}, {"windowsize", "2"}}));
        Ack(peer, 0);
        const int blocks = static_cast<int>(test.fileSize / test.blockSize) + 1;
        for (int k = 1; k <= blocks; k += 2) {
            int windowEnd = std::min(k + 1, blocks);
            ExpectBlocks(peer, k, windowEnd, content, test.blockSize);
            Ack(peer, static_cast<uint16_t>(windowEnd));
        }
    }
    auto log = m_server.StopAndReadLog();
    for (const auto& test : cases) {
        std::string path = m_server.Program().PathOf("b" + std::to_string(test.blockSize));
        EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, path)), 1) << path;
    }
}

TEST_F(TftpWindow, block_numbers_wrap_inside_windows_of_16) {
    const std::size_t size = 65536u * 512u + 300u;  // 65537 blocks, the last one short
    const std::string big = MakeContent(size, 13);
    m_server.Put("big.bin", big);
    CTftpPeer peer;
    ASSERT_TRUE(peer.Send(MakeRequest(1, "big.bin", "octet", {{"windowsize", "16"}})));
    EXPECT_EQ(Next(peer), MakeOack({{"windowsize", "16"}}));
    Ack(peer, 0);
    std::size_t received = 0;
    uint16_t expected = 1;
    int inWindow = 0;
    bool sawZero = false;
    for (;;) {
        Bytes datagram = Next(peer);
        ASSERT_GE(datagram.size(), 4u);
        ASSERT_EQ(BlockOf(datagram), expected) << "at byte " << received;
        ASSERT_TRUE(std::string(datagram.begin() + 4, datagram.end()) ==
                    big.substr(received, datagram.size() - 4))
            << "at byte " << received;
        sawZero = sawZero || expected == 0;
        received += datagram.size() - 4;
        bool last = datagram.size() < 516;
        if (++inWindow == 16 || last) {
            Ack(peer, expected);
            inWindow = 0;
        }
        if (last) {
            break;
        }
        ++expected;
    }
    EXPECT_EQ(received, size);
    EXPECT_TRUE(sawZero);
    EXPECT_EQ(expected, 1) << "65537 blocks end with block number 1";
    auto log = m_server.StopAndReadLog();
    EXPECT_EQ(CountOf(log, LogText(IDS_TRANSFER_DONE, m_server.Program().PathOf("big.bin"))), 1);
}

}  // namespace
