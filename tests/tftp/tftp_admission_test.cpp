// Admission on its own: the places of transfers waiting for their
// requester's first answer (order, shares, the oldest giving way, repeats)
// and the count of running transfers shared by many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "tftp/pending_table.h"
#include "tftp/running_transfers.h"

namespace {

using CClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kMinAge = milliseconds(50);

// Requesters 1, 2, 3 ... on addresses of their own unless told.
CRequesterKey Requester(int n) {
    return RequesterKey(static_cast<uint32_t>(1000 + n), 4000);
}
uint32_t AddressOf(int n) {
    return static_cast<uint32_t>(1000 + n);
}

TEST(PendingTable, admission_follows_free_places_shares_repeats_and_the_age_of_the_oldest) {
    const CClock::time_point start = CClock::now();
    CPendingTable table(3, 2, kMinAge);
    const int first = table.Add(Requester(1), start);
    table.Add(Requester(2), start + milliseconds(10));

    struct {
        const char* what;
        CRequesterKey requester;
        CClock::time_point when;
        EPendingAdmission expected;
    } cases[] = {
        {"a free place", Requester(3), start, EPendingAdmission::Admitted},
        {"the same requester again", Requester(1), start, EPendingAdmission::Duplicate},
        {"another port of a known address", RequesterKey(AddressOf(1), 5000), start,
         EPendingAdmission::Admitted},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(table.Admit(test.requester, test.when), test.expected) << test.what;
    }

    // Address 1 takes its second place: its share is full, the table too.
    table.Add(RequesterKey(AddressOf(1), 5000), start + milliseconds(20));
    EXPECT_EQ(table.Admit(RequesterKey(AddressOf(1), 6000), start + milliseconds(49)),
              EPendingAdmission::OverShare)
        << "the address's oldest is too young to give way";
    EXPECT_EQ(table.Admit(Requester(4), start + milliseconds(49)), EPendingAdmission::Full)
        << "the oldest is too young to give way";
    EXPECT_EQ(table.Admit(Requester(4), start + kMinAge), EPendingAdmission::Evicting);
    EXPECT_EQ(table.ToEvict(Requester(4)), first);
    EXPECT_EQ(table.Oldest(), first);

    // The oldest goes; its requester's share and key are free again.
    table.Remove(first);
    EXPECT_EQ(table.Find(Requester(1)), -1);
    EXPECT_EQ(table.Admit(RequesterKey(AddressOf(1), 6000), start + kMinAge),
              EPendingAdmission::Admitted);
    EXPECT_EQ(table.Count(), 2);
}

TEST(PendingTable, places_leave_in_any_order_and_the_oldest_is_always_the_one_held_longest) {
    const CClock::time_point start = CClock::now();
    CPendingTable table(5, 5, kMinAge);
    std::vector<int> places;
    for (int n = 0; n < 5; ++n) {
        places.push_back(table.Add(Requester(n), start + milliseconds(n)));
    }
    // Out of the middle, the newest, then the oldest.
    table.Remove(places[2]);
    table.Remove(places[4]);
    table.Remove(places[0]);
    EXPECT_EQ(table.Held(), (std::vector<int>{places[1], places[3]}));
    EXPECT_EQ(table.Oldest(), places[1]);
    // A place reused goes to the back of the line.
    const int again = table.Add(Requester(9), start + milliseconds(9));
    EXPECT_EQ(table.Held(), (std::vector<int>{places[1], places[3], again}));
    EXPECT_EQ(table.Find(Requester(9)), again);
    for (int place : table.Held()) {
        table.Remove(place);
    }
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Oldest(), -1);
    EXPECT_EQ(table.Admit(Requester(1), start), EPendingAdmission::Admitted);
}

TEST(PendingTable, a_flood_through_the_table_leaves_every_count_where_it_started) {
    // Requesters that never answer, round-robin from 40 addresses, each
    // evicting the oldest once the table is full: what is left must add up.
    CPendingTable table(64, 4, milliseconds(0));
    CClock::time_point now = CClock::now();
    int evicted = 0;
    int overShare = 0;
    for (int i = 0; i < 20000; ++i) {
        const uint32_t address = static_cast<uint32_t>(i % 40);
        const CRequesterKey requester = RequesterKey(address, static_cast<uint16_t>(i));
        now += std::chrono::microseconds(10);
        switch (table.Admit(requester, now)) {
            case EPendingAdmission::Evicting:
                table.Remove(table.ToEvict(requester));
                ++evicted;
                [[fallthrough]];
            case EPendingAdmission::Admitted:
                table.Add(requester, now);
                break;
            case EPendingAdmission::OverShare:
                ++overShare;
                break;
            default:
                FAIL() << "unexpected admission at " << i;
        }
        ASSERT_LE(table.Count(), 64);
    }
    EXPECT_GT(evicted, 0);
    EXPECT_EQ(overShare, 0) << "40 addresses with 4 places each share 64 places without a refusal";
    EXPECT_EQ(static_cast<int>(table.Held().size()), table.Count());
}

// An IPv6 requester: fd00:0:0:`prefix`::`host`, port 4000.
CRequesterKey Ipv6Requester(uint16_t prefix, uint32_t host, uint16_t port = 4000) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr.s6_addr[0] = 0xfd;
    address.sin6_addr.s6_addr[6] = static_cast<uint8_t>(prefix >> 8);
    address.sin6_addr.s6_addr[7] = static_cast<uint8_t>(prefix);
    for (int i = 0; i < 4; ++i) {
        address.sin6_addr.s6_addr[15 - i] = static_cast<uint8_t>(host >> (8 * i));
    }
    address.sin6_port = htons(port);
    sockaddr_storage storage{};
    std::memcpy(&storage, &address, sizeof address);
    return RequesterKey(storage);
}

// A link-local requester: fe80::`host` on the link (zone) `zone`, port 4000.
CRequesterKey LinkLocalRequester(uint32_t zone, uint32_t host) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr.s6_addr[0] = 0xfe;
    address.sin6_addr.s6_addr[1] = 0x80;
    address.sin6_addr.s6_addr[15] = static_cast<uint8_t>(host);
    address.sin6_port = htons(4000);
    address.sin6_scope_id = zone;
    sockaddr_storage storage{};
    std::memcpy(&storage, &address, sizeof address);
    return RequesterKey(storage);
}

TEST(PendingTable, ipv6_keys_are_whole_addresses_and_ports_never_equal_to_ipv4_ones) {
    struct {
        const char* what;
        CRequesterKey a;
        CRequesterKey b;
        bool bSame;
    } cases[] = {
        {"the same address and port", Ipv6Requester(1, 5), Ipv6Requester(1, 5), true},
        {"another port", Ipv6Requester(1, 5), Ipv6Requester(1, 5, 4001), false},
        {"another host in the /64", Ipv6Requester(1, 5), Ipv6Requester(1, 6), false},
        {"the same host in another /64", Ipv6Requester(1, 5), Ipv6Requester(2, 5), false},
        {"an IPv4 address with the same low bits", Ipv6Requester(0, 5),
         RequesterKey(htonl(5), htons(4000)), false},
        // fe80::5 on two links is two devices.
        {"the same link-local address and port on its link", LinkLocalRequester(2, 5),
         LinkLocalRequester(2, 5), true},
        {"the same link-local address and port on another link", LinkLocalRequester(2, 5),
         LinkLocalRequester(3, 5), false},
    };
    CPeerKeyHash hash;
    for (const auto& test : cases) {
        EXPECT_EQ(test.a == test.b, test.bSame) << test.what;
        if (test.bSame) {
            EXPECT_EQ(hash(test.a), hash(test.b)) << test.what;
        }
        // The address a key gives back is the one it was made from, zone
        // and all: the transfer socket is connected to it.
        EXPECT_EQ(RequesterKey(AddressOfKey(test.a)), test.a) << test.what;
    }
}

TEST(PendingTable, a_link_local_slash_64_is_shared_per_link) {
    // 16 places, 2 per address, 8 per /64: fe80::/64 on link 2 fills its
    // share, while fe80::/64 on link 3 is another prefix with its own.
    const CClock::time_point start = CClock::now();
    CPendingTable table(16, 2, kMinAge);
    for (uint32_t host = 1; host <= 8; ++host) {
        ASSERT_EQ(table.Admit(LinkLocalRequester(2, host), start), EPendingAdmission::Admitted);
        table.Add(LinkLocalRequester(2, host), start);
    }
    EXPECT_EQ(table.Admit(LinkLocalRequester(2, 9), start), EPendingAdmission::OverShare);
    EXPECT_EQ(table.Admit(LinkLocalRequester(3, 1), start), EPendingAdmission::Admitted);
    EXPECT_EQ(table.Admit(LinkLocalRequester(2, 1), start), EPendingAdmission::Duplicate);
    EXPECT_EQ(table.Find(LinkLocalRequester(3, 1)), -1);
}

TEST(PendingTable, one_slash_64_holds_at_most_its_share_and_gives_up_its_own_oldest) {
    const CClock::time_point start = CClock::now();
    // 16 places, 2 per address, 8 per /64.
    CPendingTable table(16, 2, kMinAge);
    ASSERT_EQ(table.PerPrefix(), 8);
    std::vector<int> flood;
    for (uint32_t host = 1; host <= 8; ++host) {
        ASSERT_EQ(table.Admit(Ipv6Requester(1, host), start), EPendingAdmission::Admitted) << host;
        flood.push_back(table.Add(Ipv6Requester(1, host), start + milliseconds(host)));
    }
    // The /64 is at its share while the table has room: others still come in.
    EXPECT_EQ(table.Admit(Ipv6Requester(1, 100), start + milliseconds(20)),
              EPendingAdmission::OverShare);
    EXPECT_EQ(table.Admit(Ipv6Requester(2, 100), start + milliseconds(20)),
              EPendingAdmission::Admitted);
    EXPECT_EQ(table.Admit(RequesterKey(AddressOf(1), 4000), start + milliseconds(20)),
              EPendingAdmission::Admitted);
    // Once old enough, the /64's own oldest gives way, not another's place.
    const int other = table.Add(Ipv6Requester(2, 100), start);
    ASSERT_EQ(table.Admit(Ipv6Requester(1, 100), start + kMinAge + milliseconds(1)),
              EPendingAdmission::Evicting);
    EXPECT_EQ(table.ToEvict(Ipv6Requester(1, 100)), flood[0]);
    table.Remove(flood[0]);
    table.Add(Ipv6Requester(1, 100), start + kMinAge + milliseconds(1));
    EXPECT_NE(table.Find(Ipv6Requester(2, 100)), -1);
    EXPECT_EQ(table.Find(Ipv6Requester(2, 100)), other);
    // Removing them all leaves nothing counted against the /64.
    for (int place : table.Held()) {
        table.Remove(place);
    }
    EXPECT_EQ(table.Admit(Ipv6Requester(1, 1), start), EPendingAdmission::Admitted);
}

TEST(PendingTable, an_address_at_its_share_gives_up_its_own_oldest_place_not_another_address) {
    // Requests forged from a device's address fill its share; the device's
    // own request, once they are old enough, takes the place of the oldest
    // of them, while another address's place, older still, stays.
    const CClock::time_point start = CClock::now();
    CPendingTable table(8, 3, kMinAge);
    const int other = table.Add(Requester(7), start);
    std::vector<int> forged;
    for (int n = 0; n < 3; ++n) {
        forged.push_back(table.Add(RequesterKey(AddressOf(1), static_cast<uint16_t>(100 + n)),
                                   start + milliseconds(10 + n)));
    }
    const CRequesterKey device = RequesterKey(AddressOf(1), 4000);
    EXPECT_EQ(table.Admit(device, start + milliseconds(30)), EPendingAdmission::OverShare);
    ASSERT_EQ(table.Admit(device, start + milliseconds(60)), EPendingAdmission::Evicting);
    EXPECT_EQ(table.ToEvict(RequesterKey(AddressOf(1), 1)), forged[0]);
    table.Remove(forged[0]);
    table.Add(device, start + milliseconds(60));
    EXPECT_NE(table.Find(device), -1);
    EXPECT_EQ(table.Oldest(), other);
    // The next in line for the address is the next forged one, then the
    // device's own place only after every older one.
    EXPECT_EQ(table.ToEvict(RequesterKey(AddressOf(1), 1)), forged[1]);
    table.Remove(forged[1]);
    table.Remove(forged[2]);
    table.Add(RequesterKey(AddressOf(1), 200), start + milliseconds(70));
    table.Add(RequesterKey(AddressOf(1), 201), start + milliseconds(71));
    EXPECT_EQ(table.ToEvict(RequesterKey(AddressOf(1), 1)), table.Find(device));
    EXPECT_EQ(table.Count(), 4);
}

TEST(RunningTransfers, many_threads_adding_and_removing_keep_the_count_within_its_capacity) {
    CRunningTransfers running;
    running.SetCapacity(8);
    std::atomic<int> added{0};
    std::atomic<bool> overrun{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const CRequesterKey requester = Requester(t * 10000 + i % 5);
                if (running.TryAdd(requester)) {
                    ++added;
                    if (running.Count() > 8 || !running.Has(requester)) {
                        overrun = true;
                    }
                    running.Remove(requester);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(overrun);
    EXPECT_GT(added, 0);
    EXPECT_EQ(running.Count(), 0);
    EXPECT_FALSE(running.Has(Requester(0)));
}

TEST(RunningTransfers, a_released_requester_may_ask_anew_while_its_transfer_still_counts) {
    CRunningTransfers running;
    running.SetCapacity(1);
    ASSERT_TRUE(running.TryAdd(Requester(1)));
    running.ReleaseRequester(Requester(1));
    EXPECT_FALSE(running.Has(Requester(1))) << "its last packet is answered";
    EXPECT_EQ(running.Count(), 1) << "its thread still closes its file and socket";
    EXPECT_FALSE(running.TryAdd(Requester(2)));
    running.EndTransfer();
    EXPECT_EQ(running.Count(), 0);
    EXPECT_TRUE(running.TryAdd(Requester(2)));
}

TEST(RunningTransfers, a_requester_with_two_transfers_runs_until_both_have_ended) {
    CRunningTransfers running;
    running.SetCapacity(2);
    ASSERT_TRUE(running.TryAdd(Requester(1)));
    ASSERT_TRUE(running.TryAdd(Requester(1)));
    EXPECT_FALSE(running.TryAdd(Requester(2))) << "over capacity";
    running.Remove(Requester(1));
    EXPECT_TRUE(running.Has(Requester(1)));
    running.Remove(Requester(1));
    EXPECT_FALSE(running.Has(Requester(1)));
    running.Remove(Requester(1));  // once too often: no effect
    EXPECT_EQ(running.Count(), 0);
}

}  // namespace
