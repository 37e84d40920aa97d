// Port 69's receiving thread on a real socket: everything that arrives is
// handed over in order, and what does not fit the process queue is counted,
// never lost unseen.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/udp_socket.h"
#include "tftp/port_receiver.h"

namespace {

class CReceiverFixture : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(OpenUdpPort(0, 1, &m_port), 0);
        // The system's own drops are counted where it tells them (not on
        // Windows); the queue's drops below are the receiver's count.
        CountQueueDrops(m_port.Get());
        // Room for every datagram a test sends at once (as root).
        GrowReceiveQueue(m_port.Get(), 4 * 1024 * 1024);
        ASSERT_TRUE(GetLocalAddress(m_port.Get(), &m_address));
        m_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(OpenUdpPort(0, 0, &m_sender), 0);
    }

    // Sends datagram `n`: two bytes of its number, then `n % 50` more.
    void Send(int n) const {
        std::vector<uint8_t> datagram(2 + static_cast<std::size_t>(n % 50), 0xAB);
        datagram[0] = static_cast<uint8_t>(n >> 8);
        datagram[1] = static_cast<uint8_t>(n);
        ASSERT_TRUE(SendDatagramTo(m_sender.Get(), datagram, m_address));
    }

    // Takes what the receiver holds until `count` datagrams (or drops) have
    // come, or a few seconds pass.
    void TakeAll(CPortReceiver* receiver, std::size_t count, std::vector<CReceivedDatagram>* all,
                 uint32_t* dropped) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (all->size() + *dropped < count && std::chrono::steady_clock::now() < deadline) {
            WaitForDatagram(receiver->WakeDescriptor(), 100);
            receiver->ClearWake();
            std::vector<CReceivedDatagram> taken;
            receiver->Take(&taken, dropped);
            all->insert(all->end(), taken.begin(), taken.end());
        }
    }

    CSocket m_port;
    CSocket m_sender;
    sockaddr_in m_address{};
};

TEST_F(CReceiverFixture, datagrams_come_whole_in_order_with_their_sender) {
    CPortReceiver receiver(m_port.Get(), 1000);
    ASSERT_TRUE(receiver.Start());
    for (int n = 0; n < 500; ++n) {
        Send(n);
    }
    std::vector<CReceivedDatagram> all;
    uint32_t dropped = 0;
    TakeAll(&receiver, 500, &all, &dropped);
    EXPECT_EQ(dropped, 0u);
    ASSERT_EQ(all.size(), 500u);
    sockaddr_in sender{};
    ASSERT_TRUE(GetLocalAddress(m_sender.Get(), &sender));
    for (int n = 0; n < 500; ++n) {
        const RequestBlock& block = all[static_cast<std::size_t>(n)].m_block;
        EXPECT_EQ(block.m_length, 2u + static_cast<std::size_t>(n % 50)) << n;
        EXPECT_EQ((block.m_datagram[0] << 8) | block.m_datagram[1], n);
        EXPECT_EQ(reinterpret_cast<const sockaddr_in&>(block.m_from).sin_port, sender.sin_port)
            << n;
        EXPECT_FALSE(all[static_cast<std::size_t>(n)].m_bTooLong);
    }
}

TEST_F(CReceiverFixture, what_the_queue_cannot_hold_is_counted_and_a_datagram_too_long_is_marked) {
    CPortReceiver receiver(m_port.Get(), 100);
    ASSERT_TRUE(receiver.Start());
    // Nobody takes anything while 300 arrive: 100 wait, 200 are dropped.
    for (int n = 0; n < 300; ++n) {
        Send(n);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<CReceivedDatagram> all;
    uint32_t dropped = 0;
    TakeAll(&receiver, 300, &all, &dropped);
    EXPECT_EQ(all.size(), 100u);
    EXPECT_EQ(dropped, 200u);
    // The first hundred are the ones kept.
    EXPECT_EQ(all.back().m_block.m_datagram[1], 99);

    std::vector<uint8_t> tooLong(kTftpMaxPacket + 1, 0);
    ASSERT_TRUE(SendDatagramTo(m_sender.Get(), tooLong, m_address));
    all.clear();
    dropped = 0;
    TakeAll(&receiver, 1, &all, &dropped);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0].m_bTooLong);
}

}  // namespace
