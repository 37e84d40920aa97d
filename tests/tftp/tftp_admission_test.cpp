// Admission on its own: the places of transfers waiting for their
// requester's first answer (order, shares, the oldest giving way, repeats)
// and the count of running transfers shared by many threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "tftp/pending_table.h"
#include "tftp/running_transfers.h"

namespace {

using CClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr auto kMinAge = milliseconds(50);

// Requesters 1, 2, 3 ... on addresses of their own unless told.
uint64_t Requester(int n) {
    return RequesterKey(static_cast<uint32_t>(1000 + n), 4000);
}
uint32_t AddressOf(int n) {
    return static_cast<uint32_t>(1000 + n);
}

TEST(PendingTable, admission_follows_free_places_shares_repeats_and_the_age_of_the_oldest) {
    const CClock::time_point start = CClock::now();
    CPendingTable table(3, 2, kMinAge);
    const int first = table.Add(Requester(1), AddressOf(1), start);
    table.Add(Requester(2), AddressOf(2), start + milliseconds(10));

    struct {
        const char* what;
        uint64_t requester;
        uint32_t address;
        CClock::time_point when;
        EPendingAdmission expected;
    } cases[] = {
        {"a free place", Requester(3), AddressOf(3), start, EPendingAdmission::Admitted},
        {"the same requester again", Requester(1), AddressOf(1), start,
         EPendingAdmission::Duplicate},
        {"another port of a known address", RequesterKey(AddressOf(1), 5000), AddressOf(1), start,
         EPendingAdmission::Admitted},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(table.Admit(test.requester, test.address, test.when), test.expected) << test.what;
    }

    // Address 1 takes its second place: its share is full, the table too.
    table.Add(RequesterKey(AddressOf(1), 5000), AddressOf(1), start + milliseconds(20));
    EXPECT_EQ(
        table.Admit(RequesterKey(AddressOf(1), 6000), AddressOf(1), start + milliseconds(500)),
        EPendingAdmission::OverShare);
    EXPECT_EQ(table.Admit(Requester(4), AddressOf(4), start + milliseconds(49)),
              EPendingAdmission::Full)
        << "the oldest is too young to give way";
    EXPECT_EQ(table.Admit(Requester(4), AddressOf(4), start + kMinAge),
              EPendingAdmission::Evicting);
    EXPECT_EQ(table.Oldest(), first);

    // The oldest goes; its requester's share and key are free again.
    table.Remove(first);
    EXPECT_EQ(table.Find(Requester(1)), -1);
    EXPECT_EQ(table.Admit(RequesterKey(AddressOf(1), 6000), AddressOf(1), start + kMinAge),
              EPendingAdmission::Admitted);
    EXPECT_EQ(table.Count(), 2);
}

TEST(PendingTable, places_leave_in_any_order_and_the_oldest_is_always_the_one_held_longest) {
    const CClock::time_point start = CClock::now();
    CPendingTable table(5, 5, kMinAge);
    std::vector<int> places;
    for (int n = 0; n < 5; ++n) {
        places.push_back(table.Add(Requester(n), AddressOf(n), start + milliseconds(n)));
    }
    // Out of the middle, the newest, then the oldest.
    table.Remove(places[2]);
    table.Remove(places[4]);
    table.Remove(places[0]);
    EXPECT_EQ(table.Held(), (std::vector<int>{places[1], places[3]}));
    EXPECT_EQ(table.Oldest(), places[1]);
    // A place reused goes to the back of the line.
    const int again = table.Add(Requester(9), AddressOf(9), start + milliseconds(9));
    EXPECT_EQ(table.Held(), (std::vector<int>{places[1], places[3], again}));
    EXPECT_EQ(table.Find(Requester(9)), again);
    for (int place : table.Held()) {
        table.Remove(place);
    }
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.Oldest(), -1);
    EXPECT_EQ(table.Admit(Requester(1), AddressOf(1), start), EPendingAdmission::Admitted);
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
        const uint64_t requester = RequesterKey(address, static_cast<uint16_t>(i));
        now += std::chrono::microseconds(10);
        switch (table.Admit(requester, address, now)) {
            case EPendingAdmission::Evicting:
                table.Remove(table.Oldest());
                ++evicted;
                [[fallthrough]];
            case EPendingAdmission::Admitted:
                table.Add(requester, address, now);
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

TEST(RunningTransfers, many_threads_adding_and_removing_keep_the_count_within_its_capacity) {
    CRunningTransfers running;
    running.SetCapacity(8);
    std::atomic<int> added{0};
    std::atomic<bool> overrun{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const uint64_t requester = Requester(t * 10000 + i % 5);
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
