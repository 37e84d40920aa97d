// The table of transfers in flight on its own: places, the oldest silent
// transfer giving way to a new request, and the wake-up of a cut-short
// transfer's wait on a real socket.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "tftp/transfer_slots.h"

namespace {

// The requester address of the tests that are not about shares.
constexpr uint32_t kDevice = 1;

// A UDP socket on loopback connected to a second one, as a transfer's is to
// its requester.
struct CConnectedPair {
    CConnectedPair() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        m_requester = socket(AF_INET, SOCK_DGRAM, 0);
        bind(m_requester, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(m_requester, reinterpret_cast<sockaddr*>(&address), &length);
        m_transfer = socket(AF_INET, SOCK_DGRAM, 0);
        connect(m_transfer, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~CConnectedPair() {
        close(m_transfer);
        close(m_requester);
    }
    int m_transfer = -1;
    int m_requester = -1;
};

TEST(TransferSlots, a_requester_holding_its_share_is_refused_while_others_find_places) {
    CTransferSlots slots(6, 2, 3);
    constexpr uint32_t kFlooder = 7;
    constexpr uint32_t kOther = 8;
    std::vector<CTransferTicket*> flood;
    for (int i = 0; i < 3; ++i) {
        CTransferTicket* ticket = nullptr;
        ASSERT_EQ(slots.Admit(kFlooder, true, &ticket), EAdmission::Admitted);
        flood.push_back(ticket);
    }
    // Its own silent transfers do not give way to it, and it takes no one
    // else's place either.
    CTransferTicket* refused = nullptr;
    EXPECT_EQ(slots.Admit(kFlooder, true, &refused), EAdmission::Refused);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(slots.Holding(), 3);
    for (CTransferTicket* ticket : flood) {
        EXPECT_FALSE(IsCutShort(ticket));
    }
    // Another device still finds a place, up to its own share.
    std::vector<CTransferTicket*> other;
    for (int i = 0; i < 3; ++i) {
        CTransferTicket* ticket = nullptr;
        ASSERT_EQ(slots.Admit(kOther, true, &ticket), EAdmission::Admitted);
        other.push_back(ticket);
    }
    EXPECT_EQ(slots.Admit(kOther, false, &refused), EAdmission::Refused);
    // A place given back is the flooder's to take again.
    slots.Release(flood.back());
    flood.pop_back();
    CTransferTicket* again = nullptr;
    EXPECT_EQ(slots.Admit(kFlooder, true, &again), EAdmission::Admitted);
    flood.push_back(again);
    for (CTransferTicket* ticket : flood) {
        slots.Release(ticket);
    }
    for (CTransferTicket* ticket : other) {
        slots.Release(ticket);
    }
    EXPECT_EQ(slots.Holding(), 0);
}

TEST(TransferSlots, places_fill_then_the_oldest_silent_transfer_gives_way_to_a_read_request) {
    CTransferSlots slots(4, 2);
    std::vector<CTransferTicket*> tickets;
    for (int i = 0; i < 4; ++i) {
        CTransferTicket* ticket = nullptr;
        ASSERT_EQ(slots.Admit(kDevice, true, &ticket), EAdmission::Admitted);
        ASSERT_NE(ticket, nullptr);
        tickets.push_back(ticket);
    }
    EXPECT_EQ(slots.Holding(), 4);
    // The two oldest have heard from their requesters; the third is the
    // oldest silent one.
    slots.MarkAcknowledged(tickets[0]);
    slots.MarkAcknowledged(tickets[1]);

    CTransferTicket* refused = nullptr;
    EXPECT_EQ(slots.Admit(kDevice, false, &refused), EAdmission::Refused)
        << "garbage displaces nothing";
    EXPECT_EQ(refused, nullptr);

    CTransferTicket* fifth = nullptr;
    EXPECT_EQ(slots.Admit(kDevice, true, &fifth), EAdmission::Displaced);
    EXPECT_TRUE(IsCutShort(tickets[2]));
    EXPECT_FALSE(IsCutShort(tickets[0]));
    EXPECT_FALSE(IsCutShort(tickets[1]));
    EXPECT_FALSE(IsCutShort(tickets[3]));
    EXPECT_FALSE(IsCutShort(fifth));
    EXPECT_EQ(slots.Holding(), 4);
    EXPECT_EQ(slots.Ending(), 1);

    CTransferTicket* sixth = nullptr;
    EXPECT_EQ(slots.Admit(kDevice, true, &sixth), EAdmission::Displaced);
    EXPECT_TRUE(IsCutShort(tickets[3]));
    EXPECT_EQ(slots.Ending(), 2);

    // Two transfers still ending fill the room kept for them: the next read
    // request is refused although silent transfers (fifth, sixth) hold places.
    CTransferTicket* seventh = nullptr;
    EXPECT_EQ(slots.Admit(kDevice, true, &seventh), EAdmission::Refused);

    // An ending transfer gives its room back; a finished one its place.
    slots.Release(tickets[2]);
    EXPECT_EQ(slots.Ending(), 1);
    slots.Release(tickets[0]);
    EXPECT_EQ(slots.Holding(), 3);
    EXPECT_EQ(slots.Admit(kDevice, false, &seventh), EAdmission::Admitted);
    EXPECT_FALSE(IsCutShort(seventh)) << "a reused ticket starts afresh";

    // Only acknowledged transfers and none that may give way: refused.
    slots.MarkAcknowledged(fifth);
    slots.MarkAcknowledged(sixth);
    slots.MarkAcknowledged(seventh);
    CTransferTicket* eighth = nullptr;
    EXPECT_EQ(slots.Admit(kDevice, true, &eighth), EAdmission::Refused);
    EXPECT_EQ(slots.Holding(), 4);
}

TEST(TransferSlots, cutting_short_wakes_the_wait_of_an_attached_socket_and_of_one_attached_late) {
    CTransferSlots slots(1, 2);
    CConnectedPair waiting;
    CTransferTicket* first = nullptr;
    ASSERT_EQ(slots.Admit(kDevice, true, &first), EAdmission::Admitted);
    slots.Attach(first, waiting.m_transfer);
    ssize_t got = -5;
    std::thread waiter([&] {
        char buffer[16];
        got = recv(waiting.m_transfer, buffer, sizeof buffer, 0);
    });
    CTransferTicket* second = nullptr;
    // The waiter may not be in recv yet; the socket is shut either way.
    ASSERT_EQ(slots.Admit(kDevice, true, &second), EAdmission::Displaced);
    waiter.join();
    EXPECT_EQ(got, 0) << "the blocked wait ended";
    EXPECT_TRUE(IsCutShort(first));
    slots.Detach(first);
    slots.Release(first);

    // Cut short before its socket exists: attaching shuts the socket at once.
    CConnectedPair late;
    CTransferTicket* third = nullptr;
    ASSERT_EQ(slots.Admit(kDevice, true, &third), EAdmission::Displaced);
    EXPECT_TRUE(IsCutShort(second));
    slots.Attach(second, late.m_transfer);
    char buffer[16];
    EXPECT_EQ(recv(late.m_transfer, buffer, sizeof buffer, 0), 0);
    // The socket still sends: the cut-short transfer answers "busy" on it.
    EXPECT_EQ(send(late.m_transfer, "busy", 4, 0), 4);
    EXPECT_EQ(recv(late.m_requester, buffer, sizeof buffer, 0), 4);
    slots.Detach(second);
    slots.Release(second);
    slots.Release(third);
    EXPECT_EQ(slots.Holding(), 0);
    EXPECT_EQ(slots.Ending(), 0);
}

TEST(TransferSlots, many_threads_admitting_and_releasing_keep_the_counts_within_bounds) {
    CTransferSlots slots(8, 4);
    std::atomic<int> admitted{0};
    std::atomic<bool> overrun{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                CTransferTicket* ticket = nullptr;
                if (slots.Admit(kDevice, i % 3 != 0, &ticket) != EAdmission::Refused) {
                    ++admitted;
                    if ((i + t) % 2 == 0) {
                        slots.MarkAcknowledged(ticket);
                    }
                    if (slots.Holding() > 8 || slots.Ending() > 4) {
                        overrun = true;
                    }
                    slots.Release(ticket);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(overrun);
    EXPECT_GT(admitted, 0);
    EXPECT_EQ(slots.Holding(), 0);
    EXPECT_EQ(slots.Ending(), 0);
}

}  // namespace
