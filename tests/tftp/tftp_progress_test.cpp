// The progress table and the rows the transfers pane makes of it: places read
// while other threads take, fill and give them up again never show two
// transfers at once; the table's rules for taking and giving up places; speed,
// time left and how long an ended row stays, on a clock the test sets; and the
// listener with its transfer threads in the test process, seen through the
// table while a device on loopback fetches and uploads in lock step. The
// core-only build runs these under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/net_address.h"
#include "platform/service_app.h"
#include "platform/thread_handle.h"
#include "tests/support/private_network.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_content.h"
#include "tests/support/test_service_app.h"
#include "tests/support/udp_peer.h"
#include "tftp/serve_dir.h"
#include "tftp/tftp_listener.h"
#include "tftp/tftp_switches.h"
#include "tftp/transfer_progress.h"
#include "tftp/transfer_sampler.h"

// Thread handles are never closed: they go with the process, kept here where
// neither the optimizer nor a destructor at exit lets go of them.
CThreadHandle* g_listenerHandle = nullptr;

namespace {

using namespace std::chrono_literals;
using CClock = std::chrono::steady_clock;

sockaddr_in PeerAt(uint32_t address, uint16_t port) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr.s_addr = htonl(address);
    peer.sin_port = htons(port);
    return peer;
}

// fd00:0:0:<high>::<low> at `port`: an IPv6 requester whose address carries
// numbers in both of its halves.
sockaddr_storage Ipv6PeerAt(uint16_t high, uint16_t low, uint16_t port) {
    sockaddr_storage storage{};
    auto& peer = reinterpret_cast<sockaddr_in6&>(storage);
    peer.sin6_family = AF_INET6;
    peer.sin6_addr.s6_addr[0] = 0xfd;
    peer.sin6_addr.s6_addr[6] = static_cast<uint8_t>(high >> 8);
    peer.sin6_addr.s6_addr[7] = static_cast<uint8_t>(high);
    peer.sin6_addr.s6_addr[14] = static_cast<uint8_t>(low >> 8);
    peer.sin6_addr.s6_addr[15] = static_cast<uint8_t>(low);
    peer.sin6_port = htons(port);
    return storage;
}

bool SamePeer(const sockaddr_storage& seen, const sockaddr_storage& expected) {
    return PeerKeyOf(seen) == PeerKeyOf(expected);
}

bool SamePeer(const sockaddr_storage& seen, const sockaddr_in& expected) {
    return SamePeer(seen, StorageOf(expected));
}

std::string PeerText(const sockaddr_storage& peer) {
    char text[kAddressPortTextSize];
    FormatAddressAndPort(peer, text);
    return text;
}

// The moment a place's m_endedNs stands for, on the sampler's clock.
CClock::time_point TimeOfNs(int64_t ns) {
    return CClock::time_point(
        std::chrono::duration_cast<CClock::duration>(std::chrono::nanoseconds(ns)));
}

const CTransferRow* FindRow(const CTransferSampler& sampler, const std::string& path) {
    for (const CTransferRow& row : sampler.Rows()) {
        if (row.m_path == path) {
            return &row;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Many transfers at once on a small table.

// Transfer number k (1 .. 65535) as the writers publish it: its path, the
// offset of its name, its requester, its size and its direction all carry k,
// and the path's length changes with k, so that what is left of a longer path
// would show behind a shorter one. Half the requesters are IPv6 ones, with
// k in both halves of its address, so that a place that goes from one family
// to the other, or half of an address that stays behind, would show.
struct CIdentity {
    std::string m_path;
    std::size_t m_nameOffset = 0;
    sockaddr_storage m_peer{};
    uint64_t m_size = 0;
    ETransferDirection m_direction = ETransferDirection::ToDevice;
};

constexpr unsigned kMaxNumber = 65535;
constexpr int kSteps = 8;  // bytes grow in steps of size / kSteps

CIdentity IdentityOf(unsigned k) {
    CIdentity identity;
    identity.m_path = "/srv/" + std::to_string(k) + "/" + std::string(k % 41, 'x') + "/";
    identity.m_nameOffset = identity.m_path.size();
    identity.m_path += "boot" + std::to_string(k) + ".img";
    identity.m_peer = k % 4 < 2 ? StorageOf(PeerAt(0x0A000000u | k, static_cast<uint16_t>(k)))
                                : Ipv6PeerAt(static_cast<uint16_t>(k), static_cast<uint16_t>(k),
                                             static_cast<uint16_t>(k));
    identity.m_size = uint64_t{k} * 1000;
    identity.m_direction = k % 2 ? ETransferDirection::FromDevice : ETransferDirection::ToDevice;
    return identity;
}

// How transfer k ends: Done, PeerError, or TimedOut set before a release
// that says CutShort.
ETransferState EndOf(unsigned k) {
    switch (k % 3) {
        case 0:
            return ETransferState::Done;
        case 1:
            return ETransferState::PeerError;
        default:
            return ETransferState::TimedOut;
    }
}

// What a reader saw of one place, whether from a row or from a snapshot.
struct CSeen {
    const char* szPath;
    std::size_t nameOffset;
    sockaddr_storage peer;
    ETransferDirection direction;
    uint64_t size;
    uint64_t bytesDone;
    ETransferState state;
};

// Empty when everything seen belongs to one transfer of the writers, and `k`
// is its number; else what does not fit.
std::string Mismatch(const std::vector<CIdentity>& identities, const CSeen& seen, unsigned* k) {
    // Only what does not fit is described: the reader checks often.
    *k = std::strncmp(seen.szPath, "/srv/", 5) == 0
             ? static_cast<unsigned>(std::strtoul(seen.szPath + 5, nullptr, 10))
             : 0;
    if (*k > 0 && *k <= kMaxNumber) {
        const CIdentity& expected = identities[*k];
        const bool bRunningState =
            seen.state == ETransferState::AwaitingAnswer ||
            seen.state == ETransferState::Finishing ||
            seen.state == (expected.m_direction == ETransferDirection::ToDevice
                               ? ETransferState::Sending
                               : ETransferState::Receiving);
        const uint64_t step = expected.m_size / kSteps;
        if (expected.m_path == seen.szPath && seen.nameOffset == expected.m_nameOffset &&
            SamePeer(seen.peer, expected.m_peer) && seen.direction == expected.m_direction &&
            seen.size == expected.m_size && seen.bytesDone <= seen.size &&
            seen.bytesDone % step == 0 && (bRunningState || seen.state == EndOf(*k))) {
            return "";
        }
    }
    return "path \"" + std::string(seen.szPath) + "\" name at " + std::to_string(seen.nameOffset) +
           " requester " + PeerText(seen.peer) + " size " + std::to_string(seen.size) + " bytes " +
           std::to_string(seen.bytesDone) + " state " +
           std::to_string(static_cast<int>(seen.state)) + " direction " +
           std::to_string(static_cast<int>(seen.direction));
}

CSeen SeenOf(const CTransferSnapshot& snapshot) {
    return {snapshot.m_szPath, snapshot.m_nameOffset, snapshot.m_peer, snapshot.m_direction,
            snapshot.m_size,   snapshot.m_bytesDone,  snapshot.m_state};
}

CSeen SeenOf(const CTransferRow& row) {
    return {row.m_path.c_str(), row.m_nameOffset, row.m_peer, row.m_direction,
            row.m_size,         row.m_bytesDone,  row.m_state};
}

// Writers take places, publish rising bytes and changing states, and give the
// places up, several transfers each at once, on a table small enough that
// every place is taken again and again; a reader beside them makes rows of the
// table and also reads each place directly, once whole and once knowing the
// transfer it read there before. Every row and every snapshot must be one
// transfer: its number the same in path, name, address, port and size, its
// bytes a step of its own size, and its bytes never going back while the same
// transfer holds the place. Once on a table of two chunks, the second made
// while the reader reads, once on a table of two places, each taken again
// about every microsecond: there a read that does not notice a claim in its
// middle is caught within the half second.
TEST(TransferProgress, places_taken_again_while_they_are_read_never_show_two_transfers_at_once) {
    struct CRun {
        const char* szWhat;
        int places;
        unsigned writers;
        int inFlight;  // transfers each writer runs at once
    };
    const CRun kRuns[] = {
        {"more transfers at once than one chunk holds", 512, 3, 100},
        {"two places, one transfer after another", 2, 1, 1},
    };
    std::vector<CIdentity> identities(kMaxNumber + 1);
    for (unsigned k = 1; k <= kMaxNumber; ++k) {
        identities[k] = IdentityOf(k);
    }
    for (const CRun& run : kRuns) {
        SCOPED_TRACE(run.szWhat);
        CTransferProgress table(run.places);
        std::atomic<bool> stop{false};
        std::atomic<long> claims{0};
        std::atomic<long> refused{0};

        auto writer = [&](unsigned w) {
            struct CSlot {
                int place = -1;
                unsigned k = 0;
                int step = 0;
            };
            std::vector<CSlot> slots(static_cast<std::size_t>(run.inFlight));
            unsigned counter = 0;
            bool bStopping = false;
            for (;;) {
                bStopping = bStopping || stop.load(std::memory_order_relaxed);
                bool bAnyHeld = false;
                for (CSlot& slot : slots) {
                    if (slot.place < 0) {
                        if (bStopping) {
                            continue;
                        }
                        slot.k = 1 + (counter++ * run.writers + w) % kMaxNumber;
                        const CIdentity& identity = identities[slot.k];
                        slot.place = table.Claim(identity.m_direction, identity.m_peer,
                                                 identity.m_path.c_str(), identity.m_nameOffset,
                                                 identity.m_size, ETransferState::AwaitingAnswer);
                        slot.step = 0;
                        (slot.place >= 0 ? claims : refused)
                            .fetch_add(1, std::memory_order_relaxed);
                        bAnyHeld = bAnyHeld || slot.place >= 0;
                        continue;
                    }
                    bAnyHeld = true;
                    const CIdentity& identity = identities[slot.k];
                    if (++slot.step <= kSteps) {
                        table.SetBytesDone(slot.place, identity.m_size / kSteps * slot.step);
                        table.SetState(slot.place,
                                       slot.step == kSteps ? ETransferState::Finishing
                                       : identity.m_direction == ETransferDirection::ToDevice
                                           ? ETransferState::Sending
                                           : ETransferState::Receiving);
                        continue;
                    }
                    // PeerError as Release's outcome; Done and TimedOut set
                    // before, then kept through a release that says CutShort.
                    const ETransferState end = EndOf(slot.k);
                    if (end == ETransferState::PeerError) {
                        table.Release(slot.place, end);
                    } else {
                        table.SetState(slot.place, end);
                        table.Release(slot.place, ETransferState::CutShort);
                    }
                    slot.place = -1;
                }
                if (bStopping && !bAnyHeld) {
                    return;  // every transfer ran to its end
                }
            }
        };

        long rowsChecked = 0;
        long readsChecked = 0;
        long reusesSeen = 0;
        std::string firstMixed;
        long mixed = 0;
        auto note = [&](const std::string& what, const char* szHow) {
            if (!what.empty()) {
                if (mixed++ == 0) {
                    firstMixed = std::string(szHow) + ": " + what;
                }
            }
        };
        std::thread reader([&] {
            CTransferSampler sampler(table, 20ms);
            // The transfer each row and each place showed at the last look, and
            // its bytes then.
            struct CLast {
                uint32_t generation = 0;
                unsigned k = 0;
                uint64_t bytes = 0;
            };
            std::map<uint64_t, CLast> rowsBefore;
            std::vector<CLast> placesBefore;
            std::vector<CTransferSnapshot> known;
            while (!stop.load(std::memory_order_relaxed)) {
                sampler.Sample(CClock::now());
                std::map<uint64_t, CLast> rowsNow;
                for (const CTransferRow& row : sampler.Rows()) {
                    unsigned k = 0;
                    note(Mismatch(identities, SeenOf(row), &k), "row");
                    auto before = rowsBefore.find(row.m_key);
                    if (before != rowsBefore.end() &&
                        (before->second.k != k || row.m_bytesDone < before->second.bytes)) {
                        note("the row of transfer " + std::to_string(before->second.k) + " at " +
                                 std::to_string(before->second.bytes) + " bytes became " +
                                 std::to_string(k) + " at " + std::to_string(row.m_bytesDone),
                             "row");
                    }
                    rowsNow[row.m_key] = {0, k, row.m_bytesDone};
                    ++rowsChecked;
                }
                rowsBefore.swap(rowsNow);

                // Direct reads, many to a look, as they are the cheaper.
                for (int round = 0; round < 16; ++round) {
                    // Places beyond the table's size are made with a chunk but never taken.
                    const int places = std::min(table.Places(), table.MaxPlaces());
                    placesBefore.resize(static_cast<std::size_t>(places));
                    known.resize(static_cast<std::size_t>(places));
                    for (int place = 0; place < places; ++place) {
                        const auto index = static_cast<std::size_t>(place);
                        CTransferSnapshot whole;
                        if (table.Read(place, &whole)) {
                            unsigned k = 0;
                            note(Mismatch(identities, SeenOf(whole), &k), "snapshot");
                            CLast& last = placesBefore[index];
                            if (whole.m_generation == last.generation &&
                                (k != last.k || whole.m_bytesDone < last.bytes)) {
                                note("transfer " + std::to_string(last.k) + " at " +
                                         std::to_string(last.bytes) + " bytes became " +
                                         std::to_string(k) + " at " +
                                         std::to_string(whole.m_bytesDone),
                                     "snapshot");
                            }
                            if (last.generation != 0 && whole.m_generation != last.generation) {
                                ++reusesSeen;
                            }
                            last = {whole.m_generation, k, whole.m_bytesDone};
                            ++readsChecked;
                        }
                        // Knowing the transfer read there before, only what changes
                        // is read again: it must still fit what was kept.
                        if (table.Read(place, &known[index], known[index].m_generation)) {
                            unsigned k = 0;
                            note(Mismatch(identities, SeenOf(known[index]), &k), "known snapshot");
                            ++readsChecked;
                        }
                    }
                }
            }
        });

        std::vector<std::thread> writers;
        for (unsigned w = 0; w < run.writers; ++w) {
            writers.emplace_back(writer, w);
        }
        std::this_thread::sleep_for(500ms);
        stop = true;
        for (std::thread& thread : writers) {
            thread.join();
        }
        reader.join();

        EXPECT_EQ(mixed, 0) << "first: " << firstMixed;
        EXPECT_EQ(refused.load(), 0) << "a table with room refused a claim";
        EXPECT_GT(claims.load(), 10L * run.places) << "places were hardly taken again";
        EXPECT_GT(rowsChecked, 0);
        EXPECT_GT(readsChecked, 1000);
        EXPECT_GT(reusesSeen, 0) << "the reader never saw a place taken again";

        // Every transfer ran to its end: each place taken shows its last transfer
        // whole, released, ended its own way.
        int taken = 0;
        for (int place = 0; place < table.Places(); ++place) {
            CTransferSnapshot snapshot;
            if (!table.Read(place, &snapshot)) {
                continue;
            }
            ++taken;
            unsigned k = 0;
            EXPECT_EQ(Mismatch(identities, SeenOf(snapshot), &k), "") << "place " << place;
            EXPECT_FALSE(snapshot.m_bHeld) << "place " << place;
            EXPECT_EQ(snapshot.m_state, EndOf(k)) << "place " << place;
            EXPECT_EQ(snapshot.m_bytesDone, snapshot.m_size) << "place " << place;
            EXPECT_NE(snapshot.m_endedNs, 0) << "place " << place;
        }
        EXPECT_EQ(taken, run.places);
        // Once their linger is over, ended rows go.
        CTransferSampler late(table, 20ms);
        late.Sample(CClock::now() + 1h);
        EXPECT_TRUE(late.Rows().empty());
    }
}

// A place is shown held only once it holds its new transfer whole: a reader
// that knows the last transfer there was given up never reads that transfer
// as held again, however a claim of the place falls between its loads.
TEST(TransferProgress, a_place_being_claimed_never_reads_as_held_with_the_transfer_before) {
    CTransferProgress table(1, 0ns);
    const CIdentity identity = IdentityOf(1);
    std::atomic<uint32_t> released{0};  // the last generation given up
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            int place =
                table.Claim(identity.m_direction, identity.m_peer, identity.m_path.c_str(),
                            identity.m_nameOffset, identity.m_size, ETransferState::Sending);
            ASSERT_EQ(place, 0);
            uint32_t generation = table.Generation(place);
            table.Release(place, ETransferState::Done);
            released.store(generation, std::memory_order_release);
        }
    });
    long reads = 0;
    long heldAfterRelease = 0;
    const CClock::time_point end = CClock::now() + 500ms;
    while (CClock::now() < end) {
        for (int i = 0; i < 1000; ++i) {
            const uint32_t givenUp = released.load(std::memory_order_acquire);
            CTransferSnapshot snapshot;
            if (table.Read(0, &snapshot)) {
                ++reads;
                if (snapshot.m_bHeld && snapshot.m_generation <= givenUp) {
                    ++heldAfterRelease;
                }
            }
        }
    }
    stop = true;
    writer.join();
    EXPECT_GT(reads, 1000);
    EXPECT_EQ(heldAfterRelease, 0) << "of " << reads << " reads";
}

// ---------------------------------------------------------------------------
// The table's rules.

// A full table has no place for another transfer: the claim says -1 and the
// transfer, which then passes -1 on every store, changes nothing. The
// places a table makes in chunks as it fills never go beyond its size, and a
// place never taken reads as nothing.
TEST(TransferProgress,
     a_full_table_refuses_a_claim_and_a_transfer_without_a_place_changes_nothing) {
    for (int size : {1, 3, 256, 300}) {
        SCOPED_TRACE("a table of " + std::to_string(size) + " places");
        CTransferProgress table(size);
        CTransferSnapshot snapshot;
        EXPECT_FALSE(table.Read(0, &snapshot)) << "nothing is made before the first claim";
        EXPECT_EQ(table.Generation(0), 0u);

        const sockaddr_in peer = PeerAt(0x7F000001, 4000);
        std::set<int> taken;
        for (int i = 0; i < size; ++i) {
            int place = table.Claim(ETransferDirection::ToDevice, peer, "/srv/a.bin", 5, 100,
                                    ETransferState::Sending);
            ASSERT_GE(place, 0) << "claim " << i;
            ASSERT_LT(place, size);
            taken.insert(place);
        }
        EXPECT_EQ(taken.size(), static_cast<std::size_t>(size));
        EXPECT_EQ(table.Claim(ETransferDirection::ToDevice, peer, "/srv/b.bin", 5, 100,
                              ETransferState::Sending),
                  -1);
        table.SetState(-1, ETransferState::Done);
        table.SetBytesDone(-1, 50);
        table.SetSize(-1, 50);
        table.Release(-1, ETransferState::CutShort);
        EXPECT_FALSE(table.Read(-1, &snapshot));
        EXPECT_FALSE(table.Read(table.Places(), &snapshot));
        EXPECT_EQ(table.Generation(-1), 0u);
        for (int place = 0; place < table.Places(); ++place) {
            if (place >= size) {
                EXPECT_FALSE(table.Read(place, &snapshot)) << "place " << place;
                EXPECT_EQ(table.Generation(place), 0u) << "place " << place;
                continue;
            }
            ASSERT_TRUE(table.Read(place, &snapshot)) << "place " << place;
            EXPECT_TRUE(snapshot.m_bHeld);
            EXPECT_EQ(snapshot.m_state, ETransferState::Sending);
            EXPECT_EQ(snapshot.m_bytesDone, 0u);
            EXPECT_EQ(snapshot.m_size, 100u);
            EXPECT_STREQ(snapshot.m_szPath, "/srv/a.bin");
        }

        // A place given up is the one free place: the next claim gets it.
        const int freed = size / 2;
        table.Release(freed, ETransferState::Done);
        EXPECT_EQ(table.Claim(ETransferDirection::FromDevice, peer, "/srv/c.bin", 5, 100,
                              ETransferState::Receiving),
                  freed);
        EXPECT_EQ(table.Claim(ETransferDirection::ToDevice, peer, "/srv/d.bin", 5, 100,
                              ETransferState::Sending),
                  -1);
    }
}

// A place given up keeps how its transfer ended for a reader to see; the
// claim that takes the place least recently given up leaves a just-ended
// transfer there the longest, so that the pane can show how it ended. (Once
// the search came round the table it used to take the first free place it
// met, however recently it had been given up.)
TEST(TransferProgress, the_place_given_up_longest_ago_is_taken_first) {
    struct CCase {
        const char* szWhat;
        int places;
        int claimedFirst;           // claims before anything is given up
        std::vector<int> released;  // places given up, in this order
        std::vector<int> expected;  // the places the next claims get
    };
    const CCase kCases[] = {
        {"a place just given up waits while others were never taken", 4, 1, {0}, {1, 2, 3, 0}},
        {"every place taken once, two given up", 4, 4, {2, 0}, {2, 0}},
        {"every place taken once, three given up", 4, 4, {1, 3, 0}, {1, 3, 0}},
        {"every place taken once, the last one given up first", 4, 4, {3, 0}, {3, 0}},
    };
    const sockaddr_in peer = PeerAt(0x7F000001, 4000);
    for (const CCase& test : kCases) {
        SCOPED_TRACE(test.szWhat);
        CTransferProgress table(test.places);
        for (int i = 0; i < test.claimedFirst; ++i) {
            ASSERT_EQ(table.Claim(ETransferDirection::ToDevice, peer, "/a", 1, 10,
                                  ETransferState::Sending),
                      i);
        }
        for (int place : test.released) {
            table.Release(place, ETransferState::Done);
        }
        std::vector<int> got;
        for (std::size_t i = 0; i < test.expected.size(); ++i) {
            got.push_back(table.Claim(ETransferDirection::ToDevice, peer, "/b", 1, 10,
                                      ETransferState::Sending));
        }
        EXPECT_EQ(got, test.expected);
    }
}

// Release sets the outcome it is given unless the transfer has already said
// how it ended, stamps the end on the steady clock and lets the place go with
// the bytes, the size and who it was kept. The next claim of the place is a
// new generation that starts from nothing.
TEST(TransferProgress, release_keeps_an_end_state_already_set_and_sets_the_outcome_otherwise) {
    struct CCase {
        ETransferState before;   // the state when the place is given up
        ETransferState outcome;  // what Release is told
        ETransferState expected;
    };
    const CCase kCases[] = {
        {ETransferState::Sending, ETransferState::CutShort, ETransferState::CutShort},
        {ETransferState::Finishing, ETransferState::TimedOut, ETransferState::TimedOut},
        {ETransferState::Receiving, ETransferState::PeerError, ETransferState::PeerError},
        {ETransferState::AwaitingAnswer, ETransferState::TimedOut, ETransferState::TimedOut},
        {ETransferState::Done, ETransferState::CutShort, ETransferState::Done},
        {ETransferState::PeerError, ETransferState::CutShort, ETransferState::PeerError},
        {ETransferState::TimedOut, ETransferState::Done, ETransferState::TimedOut},
        {ETransferState::CutShort, ETransferState::Done, ETransferState::CutShort},
    };
    CTransferProgress table(1);  // every case takes the same place again
    uint32_t generation = 0;
    int round = 0;
    for (const CCase& test : kCases) {
        SCOPED_TRACE("state " + std::to_string(static_cast<int>(test.before)) + ", outcome " +
                     std::to_string(static_cast<int>(test.outcome)));
        ++round;
        const std::string path = "/srv/round" + std::to_string(round) + ".bin";
        const sockaddr_in peer =
            PeerAt(0x0A000000u + static_cast<uint32_t>(round), static_cast<uint16_t>(1000 + round));
        ASSERT_EQ(table.Claim(ETransferDirection::FromDevice, peer, path.c_str(), 5,
                              uint64_t{1000} * static_cast<uint64_t>(round),
                              ETransferState::AwaitingAnswer),
                  0);
        CTransferSnapshot snapshot;
        ASSERT_TRUE(table.Read(0, &snapshot));
        EXPECT_EQ(snapshot.m_generation, generation + 1);
        generation = snapshot.m_generation;
        EXPECT_TRUE(snapshot.m_bHeld);
        EXPECT_EQ(snapshot.m_bytesDone, 0u) << "the bytes of the transfer before";
        EXPECT_EQ(snapshot.m_endedNs, 0) << "the end of the transfer before";
        EXPECT_EQ(snapshot.m_state, ETransferState::AwaitingAnswer);

        table.SetBytesDone(0, 700);
        table.SetSize(0, 900);
        table.SetState(0, test.before);
        const int64_t before =
            std::chrono::duration_cast<std::chrono::nanoseconds>(CClock::now().time_since_epoch())
                .count();
        table.Release(0, test.outcome);
        const int64_t after =
            std::chrono::duration_cast<std::chrono::nanoseconds>(CClock::now().time_since_epoch())
                .count();
        ASSERT_TRUE(table.Read(0, &snapshot));
        EXPECT_EQ(snapshot.m_state, test.expected);
        EXPECT_FALSE(snapshot.m_bHeld);
        EXPECT_GE(snapshot.m_endedNs, before);
        EXPECT_LE(snapshot.m_endedNs, after);
        EXPECT_EQ(snapshot.m_generation, generation);
        EXPECT_EQ(snapshot.m_bytesDone, 700u);
        EXPECT_EQ(snapshot.m_size, 900u);
        EXPECT_EQ(snapshot.m_szPath, path);
        EXPECT_TRUE(SamePeer(snapshot.m_peer, peer)) << PeerText(snapshot.m_peer);
        EXPECT_EQ(snapshot.m_direction, ETransferDirection::FromDevice);
    }
}

// A place holds kMaxPath - 1 characters of the path; a longer one is cut,
// and the offset of the name never points past what is kept.
TEST(TransferProgress, a_long_path_is_cut_to_what_the_place_holds_and_its_name_stays_inside) {
    struct CCase {
        const char* szWhat;
        std::size_t length;
        std::size_t nameOffset;
        std::size_t keptLength;
        std::size_t keptOffset;
    };
    constexpr std::size_t kKept = kMaxPath - 1;
    const CCase kCases[] = {
        {"a path that fits stays whole", kKept, kKept - 9, kKept, kKept - 9},
        {"a path one longer loses its last character", kKept + 1, 10, kKept, 10},
        {"a long path is cut, its name begins before the cut", 400, 100, kKept, 100},
        {"a name beyond the cut begins where the kept path ends", 400, 300, kKept, kKept},
        {"a short path", 12, 5, 12, 5},
    };
    for (const CCase& test : kCases) {
        SCOPED_TRACE(test.szWhat);
        std::string path(test.length, ' ');
        for (std::size_t i = 0; i < path.size(); ++i) {
            path[i] = static_cast<char>('a' + i % 26);
        }
        path[0] = '/';
        CTransferProgress table(4);
        int place = table.Claim(ETransferDirection::ToDevice, PeerAt(0x7F000001, 69), path.c_str(),
                                test.nameOffset, 10, ETransferState::Sending);
        ASSERT_GE(place, 0);
        CTransferSnapshot snapshot;
        ASSERT_TRUE(table.Read(place, &snapshot));
        EXPECT_EQ(std::string(snapshot.m_szPath), path.substr(0, test.keptLength));
        EXPECT_EQ(snapshot.m_nameOffset, test.keptOffset);

        CTransferSampler sampler(table);
        sampler.Sample(CClock::now());
        ASSERT_EQ(sampler.Rows().size(), 1u);
        const CTransferRow& row = sampler.Rows()[0];
        EXPECT_EQ(row.m_path, path.substr(0, test.keptLength));
        EXPECT_EQ(std::string(row.Name()),
                  path.substr(test.keptOffset, test.keptLength - test.keptOffset));
    }
}

// ---------------------------------------------------------------------------
// Rows, on a clock the test sets.

// Bytes that grow by 1 MB every 200 ms make 5 MB/s and a time left of what is
// left at that speed; a look within 50 ms of the last adds nothing to the
// speed. When the bytes stop, the speed falls towards 0 look by look and the
// time left grows; a transfer whose bytes never moved has speed 0 and no time
// left at all.
TEST(TransferSampler, speed_and_time_left_follow_the_bytes_and_a_stall_brings_the_speed_down) {
    constexpr uint64_t kSize = 10'000'000;
    CTransferProgress table(4);
    const int moving = table.Claim(ETransferDirection::ToDevice, PeerAt(0x7F000001, 1001),
                                   "/srv/moving.bin", 5, kSize, ETransferState::Sending);
    const int still = table.Claim(ETransferDirection::ToDevice, PeerAt(0x7F000001, 1002),
                                  "/srv/still.bin", 5, kSize, ETransferState::Sending);
    ASSERT_GE(moving, 0);
    ASSERT_GE(still, 0);
    CTransferSampler sampler(table);
    const CClock::time_point start = CClock::time_point(1h);
    sampler.Sample(start);
    ASSERT_EQ(sampler.Rows().size(), 2u);
    EXPECT_EQ(sampler.Rows()[0].m_path, "/srv/moving.bin") << "rows come in the order seen";
    for (const CTransferRow& row : sampler.Rows()) {
        EXPECT_EQ(row.m_bytesPerSecond, -1) << "one look gives no speed";
        EXPECT_EQ(row.m_secondsLeft, -1);
    }

    auto rowOf = [&](const char* szPath) {
        const CTransferRow* row = FindRow(sampler, szPath);
        EXPECT_NE(row, nullptr) << szPath;
        return row ? *row : CTransferRow{};
    };
    const double kSpeed = 5'000'000;
    struct CLook {
        std::chrono::milliseconds at;
        uint64_t bytes;
        double speed;
    };
    const CLook kLooks[] = {
        {200ms, 1'000'000, kSpeed}, {400ms, 2'000'000, kSpeed},
        {600ms, 3'000'000, kSpeed}, {610ms, 4'000'000, kSpeed},  // too soon after the last to count
        {800ms, 4'000'000, kSpeed},                              // 1 MB since 600 ms
    };
    for (const CLook& look : kLooks) {
        SCOPED_TRACE("look at " + std::to_string(look.at.count()) + " ms");
        table.SetBytesDone(moving, look.bytes);
        sampler.Sample(start + look.at);
        const CTransferRow row = rowOf("/srv/moving.bin");
        EXPECT_EQ(row.m_bytesDone, look.bytes);
        EXPECT_NEAR(row.m_bytesPerSecond, look.speed, look.speed * 1e-9);
        EXPECT_NEAR(row.m_secondsLeft, static_cast<double>(kSize - look.bytes) / look.speed, 1e-6);
        const CTransferRow stalled = rowOf("/srv/still.bin");
        EXPECT_EQ(stalled.m_bytesPerSecond, 0);
        EXPECT_EQ(stalled.m_secondsLeft, -1) << "no time left without a speed";
    }

    // The bytes stop at 4 MB.
    double speed = kSpeed;
    double left = 1.2;
    for (int i = 1; i <= 50; ++i) {
        sampler.Sample(start + 800ms + i * 200ms);
        const CTransferRow row = rowOf("/srv/moving.bin");
        ASSERT_LT(row.m_bytesPerSecond, speed) << "look " << i;
        ASSERT_GE(row.m_bytesPerSecond, 0) << "look " << i;
        ASSERT_TRUE(row.m_secondsLeft > left || row.m_secondsLeft == -1) << "look " << i;
        speed = row.m_bytesPerSecond;
        left = row.m_secondsLeft;
    }
    EXPECT_LT(speed, kSpeed / 100) << "ten seconds of a stall";
    const CTransferRow stalled = rowOf("/srv/still.bin");
    EXPECT_EQ(stalled.m_bytesPerSecond, 0);
    EXPECT_EQ(stalled.m_secondsLeft, -1);
    EXPECT_EQ(sampler.Rows().size(), 2u) << "a running transfer keeps its row";
}

// An ended transfer's row stays, marked with how it ended, until `linger`
// after the moment it ended, whenever the sampler first saw it ended; a
// transfer that ended `linger` or more before the first look gets no row. A
// transfer marked as ended that still holds its place lingers from the first
// look that saw it ended, and its row does not come back when it lets go.
TEST(TransferSampler, an_ended_row_stays_until_its_linger_after_the_end_and_then_goes) {
    constexpr CClock::duration kLinger = 2s;
    constexpr CClock::duration kTick{1};
    CTransferProgress table(4);
    const int place = table.Claim(ETransferDirection::ToDevice, PeerAt(0x7F000001, 1001),
                                  "/srv/ended.bin", 5, 5000, ETransferState::Sending);
    ASSERT_GE(place, 0);
    CTransferSampler watching(table, kLinger);  // looks while it runs
    watching.Sample(CClock::now());
    ASSERT_EQ(watching.Rows().size(), 1u);
    EXPECT_EQ(watching.Rows()[0].m_state, ETransferState::Sending);
    table.SetBytesDone(place, 5000);
    table.Release(place, ETransferState::Done);
    CTransferSnapshot snapshot;
    ASSERT_TRUE(table.Read(place, &snapshot));
    const CClock::time_point ended = TimeOfNs(snapshot.m_endedNs);

    struct CLook {
        CClock::duration afterEnd;
        bool bRow;
    };
    const CLook kWatching[] = {
        {1s, true}, {kLinger - kTick, true}, {kLinger, false}, {kLinger + 1h, false}};
    for (const CLook& look : kWatching) {
        SCOPED_TRACE("a look " + std::to_string(look.afterEnd.count()) + " ns after the end");
        watching.Sample(ended + look.afterEnd);
        ASSERT_EQ(watching.Rows().size(), look.bRow ? 1u : 0u);
        if (look.bRow) {
            const CTransferRow& row = watching.Rows()[0];
            EXPECT_EQ(row.m_state, ETransferState::Done);
            EXPECT_EQ(row.m_bytesDone, 5000u);
            EXPECT_EQ(row.m_bytesPerSecond, -1);
            EXPECT_EQ(row.m_secondsLeft, -1);
        }
    }

    // Samplers whose first look comes after the end.
    const CLook kFirstLooks[] = {
        {CClock::duration::zero(), true}, {kLinger - kTick, true}, {kLinger, false}, {1h, false}};
    for (const CLook& look : kFirstLooks) {
        SCOPED_TRACE("a first look " + std::to_string(look.afterEnd.count()) + " ns after the end");
        CTransferSampler late(table, kLinger);
        late.Sample(ended + look.afterEnd);
        ASSERT_EQ(late.Rows().size(), look.bRow ? 1u : 0u);
        if (look.bRow) {
            EXPECT_EQ(late.Rows()[0].m_state, ETransferState::Done);
            EXPECT_EQ(late.Rows()[0].m_path, "/srv/ended.bin");
            late.Sample(ended + kLinger);
            EXPECT_TRUE(late.Rows().empty()) << "the linger counts from the end";
        }
    }

    // Done while it still holds its place (an upload that waits for a copy
    // of its last block).
    const int holding = table.Claim(ETransferDirection::FromDevice, PeerAt(0x7F000001, 1002),
                                    "/srv/held.cfg", 5, kUnknownSize, ETransferState::Receiving);
    ASSERT_GE(holding, 0);
    CTransferSampler sampler(table, kLinger);
    const CClock::time_point start = CClock::now() + 1h;
    sampler.Sample(start);
    ASSERT_NE(FindRow(sampler, "/srv/held.cfg"), nullptr);
    table.SetState(holding, ETransferState::Done);
    sampler.Sample(start + 1s);
    ASSERT_NE(FindRow(sampler, "/srv/held.cfg"), nullptr);
    EXPECT_EQ(FindRow(sampler, "/srv/held.cfg")->m_state, ETransferState::Done);
    sampler.Sample(start + 1s + kLinger - kTick);
    EXPECT_NE(FindRow(sampler, "/srv/held.cfg"), nullptr);
    sampler.Sample(start + 1s + kLinger);
    EXPECT_EQ(FindRow(sampler, "/srv/held.cfg"), nullptr);
    table.Release(holding, ETransferState::CutShort);
    sampler.Sample(start + 1s + kLinger + kTick);
    EXPECT_EQ(FindRow(sampler, "/srv/held.cfg"), nullptr) << "an ended row came back";
}

// A place given up and taken by another transfer between two looks: the old
// row goes without being seen to end, and the new transfer gets a row of its
// own, with nothing of the old one in it (no speed carried over).
TEST(TransferSampler, a_place_taken_by_another_transfer_between_two_looks_gets_a_new_row) {
    CTransferProgress table(1);
    CTransferSampler sampler(table);
    const sockaddr_in firstPeer = PeerAt(0x0A000001, 1001);
    const int first = table.Claim(ETransferDirection::ToDevice, firstPeer, "/srv/first.bin", 5,
                                  5000, ETransferState::Sending);
    ASSERT_EQ(first, 0);
    const CClock::time_point start = CClock::time_point(1h);
    table.SetBytesDone(first, 1000);
    sampler.Sample(start);
    table.SetBytesDone(first, 2000);
    sampler.Sample(start + 200ms);
    ASSERT_EQ(sampler.Rows().size(), 1u);
    const CTransferRow old = sampler.Rows()[0];
    EXPECT_NEAR(old.m_bytesPerSecond, 5000, 1e-6);

    table.Release(first, ETransferState::Done);
    const sockaddr_in secondPeer = PeerAt(0x0A000002, 2002);
    const int second = table.Claim(ETransferDirection::FromDevice, secondPeer, "/up/second/cfg.txt",
                                   4, kUnknownSize, ETransferState::Receiving);
    ASSERT_EQ(second, first);
    table.SetBytesDone(second, 300);
    sampler.Sample(start + 400ms);
    ASSERT_EQ(sampler.Rows().size(), 1u);
    const CTransferRow& row = sampler.Rows()[0];
    EXPECT_NE(row.m_key, old.m_key);
    EXPECT_EQ(row.m_path, "/up/second/cfg.txt");
    EXPECT_STREQ(row.Name(), "second/cfg.txt");
    EXPECT_TRUE(SamePeer(row.m_peer, secondPeer)) << PeerText(row.m_peer);
    EXPECT_EQ(row.m_direction, ETransferDirection::FromDevice);
    EXPECT_EQ(row.m_size, kUnknownSize);
    EXPECT_EQ(row.m_bytesDone, 300u);
    EXPECT_EQ(row.m_state, ETransferState::Receiving);
    EXPECT_EQ(row.m_bytesPerSecond, -1) << "the speed of the transfer before";
    EXPECT_EQ(row.m_secondsLeft, -1);

    // The new row's own speed, from its own bytes.
    table.SetBytesDone(second, 1300);
    sampler.Sample(start + 600ms);
    ASSERT_EQ(sampler.Rows().size(), 1u);
    EXPECT_NEAR(sampler.Rows()[0].m_bytesPerSecond, 5000, 1e-6);
    EXPECT_EQ(sampler.Rows()[0].m_secondsLeft, -1) << "no time left without a size";
}

// ---------------------------------------------------------------------------
// The server's transfers, seen through its table.

int ListenerEntry(void* app) {
    return TftpListenThread(static_cast<CServiceApp*>(app));
}

Bytes Request(uint8_t opcode, const std::string& name,
              const std::vector<std::string>& options = {}) {
    std::string text =
        std::string("\0", 1) + static_cast<char>(opcode) + name + '\0' + "octet" + '\0';
    for (const std::string& option : options) {
        text += option + '\0';
    }
    return Bytes(text.begin(), text.end());
}

Bytes Ack(uint16_t block) {
    return {0, 4, static_cast<uint8_t>(block >> 8), static_cast<uint8_t>(block)};
}

Bytes Data(uint16_t block, const std::string& content, std::size_t from, std::size_t length) {
    Bytes data(4 + length);
    data[1] = 3;
    data[2] = static_cast<uint8_t>(block >> 8);
    data[3] = static_cast<uint8_t>(block);
    std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(from), length, data.begin() + 4);
    return data;
}

Bytes ErrorPacket() {
    std::string text = std::string("\0\5\0\0", 4) + "stopped" + '\0';
    return Bytes(text.begin(), text.end());
}

bool IsPacket(const Bytes& datagram, uint8_t opcode, uint16_t block) {
    return datagram.size() >= 4 && datagram[0] == 0 && datagram[1] == opcode &&
           datagram[2] == static_cast<uint8_t>(block >> 8) &&
           datagram[3] == static_cast<uint8_t>(block);
}

// The place of the transfer whose requester is 127.0.0.1 at `port`, read
// into `snapshot`; -1 when the table shows none that runs.
int FindTransfer(uint16_t port, CTransferSnapshot* snapshot) {
    for (int place = 0; place < g_transferProgress.Places(); ++place) {
        if (g_transferProgress.Read(place, snapshot) && snapshot->m_bHeld &&
            SamePeer(snapshot->m_peer, PeerAt(INADDR_LOOPBACK, port))) {
            return place;
        }
    }
    return -1;
}

// Waits until the transfer of generation `generation` lets go of `place`;
// false when it still holds it after 5 s.
bool WaitForRelease(int place, uint32_t generation, CTransferSnapshot* snapshot) {
    auto deadline = CClock::now() + 5s;
    while (CClock::now() < deadline) {
        if (g_transferProgress.Read(place, snapshot) && snapshot->m_generation == generation &&
            !snapshot->m_bHeld) {
            return true;
        }
        std::this_thread::sleep_for(2ms);
    }
    return false;
}

// Reads `place` until it shows `bytes` and `state`, for at most a second; the
// last read is left in `snapshot`. A transfer stores some of what a packet
// did only once the packet has gone (Finishing, after the last DATA), so a
// device may look a moment early; while the server waits for the device
// nothing else moves. False when the place cannot be read.
bool ReadSettled(int place, uint64_t bytes, ETransferState state, CTransferSnapshot* snapshot) {
    auto deadline = CClock::now() + 1s;
    for (;;) {
        if (!g_transferProgress.Read(place, snapshot)) {
            return false;
        }
        if ((snapshot->m_bytesDone == bytes && snapshot->m_state == state) ||
            CClock::now() > deadline) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
}

// Who the transfer at `snapshot` is: the requester `port` on 127.0.0.1, the
// served folder and `name` as its path, the name's offset where the folder
// ends.
void ExpectTransferOf(const CTransferSnapshot& snapshot, uint16_t port, const std::string& name,
                      ETransferDirection direction, uint64_t size) {
    EXPECT_EQ(snapshot.m_direction, direction);
    EXPECT_TRUE(SamePeer(snapshot.m_peer, PeerAt(INADDR_LOOPBACK, port)))
        << PeerText(snapshot.m_peer);
    EXPECT_EQ(snapshot.m_size, size);
    char szServeDir[kMaxPath];
    CopyServeDir(szServeDir);
    EXPECT_EQ(std::string(snapshot.m_szPath), szServeDir + name);
    EXPECT_EQ(snapshot.m_nameOffset, std::strlen(szServeDir));
}

class TftpProgress : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(HasPrivateNetwork()) << "the listener needs a port 69 of its own";
        m_listener = g_listenerHandle = StartThread(ListenerEntry, &m_app);
        ASSERT_NE(m_listener, nullptr);
        // The listener is up once a request gets an answer of any kind.
        auto deadline = CClock::now() + 10s;
        for (;;) {
            CUdpPeer probe(69);
            Bytes reply;
            probe.Send(Request(1, "no such file"));
            if (probe.Receive(&reply, nullptr, 100)) {
                break;
            }
            ASSERT_LT(CClock::now(), deadline) << "port 69 never answered";
        }
        // The listener serves the program's folder when it starts.
        ASSERT_TRUE(SetServeDir(m_dir.Path().c_str()));
    }
    void TearDown() override {
        g_bAnswerTftpOptions = false;
        g_bAcceptUploads = false;
        m_app.m_bStop = 1;
        EXPECT_TRUE(WaitForThread(m_listener, 5000)) << "the listener did not see the stop flag";
    }

    CTempDir m_dir;
    CTestServiceApp m_app;
    CThreadHandle* m_listener = nullptr;
};

// Lock-step fetches of a file within one block, of two whole blocks (and an
// empty third) and of ten blocks. Each DATA the device gets was sent after
// the server took the ACK before it, so the table shows that ACK while the
// server waits for the next: the bytes of the blocks acknowledged (never more
// than the file), Sending, and Finishing once the last block is out. While the
// device pauses after block 3 nothing moves, and a row made of the table shows
// the transfer standing still. The end: Done, the whole file, the place given
// up.
TEST_F(TftpProgress, a_fetch_shows_the_bytes_acknowledged_at_every_block_and_done_at_its_end) {
    struct CCase {
        const char* szName;
        std::size_t size;
    };
    const CCase kCases[] = {
        {"small.bin", 100},
        {"boot/even.bin", 1024},
        {"boot/image.bin", 9 * 512 + 100},
    };
    constexpr uint16_t kPauseAfter = 3;
    for (const CCase& test : kCases) {
        SCOPED_TRACE(test.szName);
        const std::string content = MakeContent(test.size, static_cast<uint32_t>(test.size));
        m_dir.WriteFile(test.szName, content);
        const auto lastBlock = static_cast<uint16_t>(test.size / 512 + 1);
        CUdpPeer device(69);
        ASSERT_TRUE(device.Send(Request(1, test.szName)));
        int place = -1;
        uint32_t generation = 0;
        std::string received;
        for (uint16_t block = 1; block <= lastBlock; ++block) {
            SCOPED_TRACE("DATA " + std::to_string(block));
            Bytes datagram;
            uint16_t port = 0;
            ASSERT_TRUE(device.Receive(&datagram, &port, 5000));
            ASSERT_TRUE(IsPacket(datagram, 3, block));
            received.append(datagram.begin() + 4, datagram.end());

            const uint64_t acknowledged = block - 1u;
            const uint64_t bytes = std::min<uint64_t>(acknowledged * 512, test.size);
            const ETransferState state = acknowledged > 0 && block == lastBlock
                                             ? ETransferState::Finishing
                                             : ETransferState::Sending;
            CTransferSnapshot snapshot;
            if (block == 1) {
                place = FindTransfer(device.Port(), &snapshot);
                ASSERT_GE(place, 0) << "the transfer has no place in the table";
                generation = snapshot.m_generation;
                ExpectTransferOf(snapshot, device.Port(), test.szName, ETransferDirection::ToDevice,
                                 test.size);
            }
            ASSERT_TRUE(ReadSettled(place, bytes, state, &snapshot));
            ASSERT_EQ(snapshot.m_generation, generation);
            EXPECT_TRUE(snapshot.m_bHeld);
            EXPECT_EQ(snapshot.m_bytesDone, bytes);
            EXPECT_EQ(snapshot.m_state, state);

            if (acknowledged == kPauseAfter) {
                CTransferSampler sampler(g_transferProgress);
                sampler.Sample(CClock::now());
                std::this_thread::sleep_for(150ms);
                sampler.Sample(CClock::now());
                ASSERT_TRUE(g_transferProgress.Read(place, &snapshot));
                EXPECT_EQ(snapshot.m_bytesDone, bytes) << "bytes moved while the device paused";
                EXPECT_EQ(snapshot.m_state, state);
                const CTransferRow* row = FindRow(sampler, snapshot.m_szPath);
                ASSERT_NE(row, nullptr);
                EXPECT_STREQ(row->Name(), test.szName);
                EXPECT_EQ(row->m_bytesDone, bytes);
                EXPECT_EQ(row->m_size, test.size);
                EXPECT_EQ(row->m_state, ETransferState::Sending);
                EXPECT_EQ(row->m_bytesPerSecond, 0) << "a transfer standing still";
                EXPECT_EQ(row->m_secondsLeft, -1);
            }
            ASSERT_TRUE(device.Send(Ack(block), port));
        }
        EXPECT_EQ(received, content);

        CTransferSnapshot snapshot;
        ASSERT_TRUE(WaitForRelease(place, generation, &snapshot)) << "the place is still held";
        EXPECT_EQ(snapshot.m_state, ETransferState::Done);
        EXPECT_EQ(snapshot.m_bytesDone, test.size);
        EXPECT_EQ(snapshot.m_size, test.size);
        EXPECT_NE(snapshot.m_endedNs, 0);
        ExpectTransferOf(snapshot, device.Port(), test.szName, ETransferDirection::ToDevice,
                         test.size);
    }
}

// How a fetch that does not come whole ends in the table: an ERROR from the
// device in answer to DATA 1 (while the transfer waits for its first ACK) or
// to DATA 3 (on its thread) is PeerError with the bytes acknowledged before;
// a device that asked for a 1 s timeout and never answers the OACK has the
// transfer time out after its two waits, AwaitingAnswer until then.
TEST_F(TftpProgress, a_fetch_the_device_breaks_off_or_leaves_shows_how_it_ended) {
    const std::string content = MakeContent(9 * 512 + 100, 7);
    m_dir.WriteFile("image.bin", content);
    struct CCase {
        const char* szWhat;
        uint16_t errorFor;  // the DATA answered with an ERROR; 0: none, silence after the OACK
        ETransferState end;
        uint64_t bytes;
    };
    const CCase kCases[] = {
        {"an ERROR for DATA 1", 1, ETransferState::PeerError, 0},
        {"an ERROR for DATA 3", 3, ETransferState::PeerError, 2 * 512},
        {"no answer to the OACK", 0, ETransferState::TimedOut, 0},
    };
    for (const CCase& test : kCases) {
        SCOPED_TRACE(test.szWhat);
        CUdpPeer device(69);
        g_bAnswerTftpOptions = test.errorFor == 0;
        ASSERT_TRUE(device.Send(test.errorFor == 0
                                    ? Request(1, "image.bin", {"timeout", "1", "tsize", "0"})
                                    : Request(1, "image.bin")));
        int place = -1;
        uint32_t generation = 0;
        const auto asked = CClock::now();
        if (test.errorFor == 0) {
            Bytes oack;
            ASSERT_TRUE(device.Receive(&oack, nullptr, 5000));
            ASSERT_TRUE(oack.size() >= 2 && oack[1] == 6) << "no OACK";
            CTransferSnapshot snapshot;
            place = FindTransfer(device.Port(), &snapshot);
            ASSERT_GE(place, 0);
            generation = snapshot.m_generation;
            EXPECT_EQ(snapshot.m_state, ETransferState::AwaitingAnswer);
            EXPECT_EQ(snapshot.m_bytesDone, 0u);
            ExpectTransferOf(snapshot, device.Port(), "image.bin", ETransferDirection::ToDevice,
                             content.size());
        }
        for (uint16_t block = 1; block <= test.errorFor; ++block) {
            Bytes datagram;
            uint16_t port = 0;
            ASSERT_TRUE(device.Receive(&datagram, &port, 5000));
            ASSERT_TRUE(IsPacket(datagram, 3, block));
            if (block == 1) {
                CTransferSnapshot snapshot;
                place = FindTransfer(device.Port(), &snapshot);
                ASSERT_GE(place, 0);
                generation = snapshot.m_generation;
            }
            ASSERT_TRUE(device.Send(block == test.errorFor ? ErrorPacket() : Ack(block), port));
        }
        CTransferSnapshot snapshot;
        ASSERT_TRUE(WaitForRelease(place, generation, &snapshot)) << "the place is still held";
        EXPECT_EQ(snapshot.m_state, test.end);
        EXPECT_EQ(snapshot.m_bytesDone, test.bytes);
        EXPECT_EQ(snapshot.m_size, content.size());
        if (test.errorFor == 0) {
            EXPECT_GE(CClock::now() - asked, 1500ms) << "gave up before its two waits";
        }
    }
}

// A lock-step upload with tsize: AwaitingAnswer after the OACK, then at every
// ACK the bytes taken so far and Receiving, FromDevice, the size the device
// declared; Done (and the whole file) once the last block is stored, while the
// transfer still holds its place for a copy of that block.
TEST_F(TftpProgress, an_upload_shows_the_bytes_taken_at_every_block_and_done_once_stored) {
    g_bAcceptUploads = true;
    g_bAnswerTftpOptions = true;
    const std::string content = MakeContent(3 * 512 + 200, 11);
    const std::string size = std::to_string(content.size());
    CUdpPeer device(69);
    ASSERT_TRUE(device.Send(Request(2, "new.cfg", {"tsize", size})));
    Bytes reply;
    uint16_t port = 0;
    ASSERT_TRUE(device.Receive(&reply, &port, 5000));
    ASSERT_TRUE(reply.size() >= 2 && reply[1] == 6) << "no OACK";
    CTransferSnapshot snapshot;
    const int place = FindTransfer(device.Port(), &snapshot);
    ASSERT_GE(place, 0) << "the upload has no place in the table";
    const uint32_t generation = snapshot.m_generation;
    ExpectTransferOf(snapshot, device.Port(), "new.cfg", ETransferDirection::FromDevice,
                     content.size());
    EXPECT_EQ(snapshot.m_state, ETransferState::AwaitingAnswer);
    EXPECT_EQ(snapshot.m_bytesDone, 0u);

    const auto lastBlock = static_cast<uint16_t>(content.size() / 512 + 1);
    for (uint16_t block = 1; block <= lastBlock; ++block) {
        SCOPED_TRACE("DATA " + std::to_string(block));
        const std::size_t from = (block - 1u) * 512u;
        ASSERT_TRUE(device.Send(
            Data(block, content, from, std::min<std::size_t>(512, content.size() - from)), port));
        ASSERT_TRUE(device.Receive(&reply, nullptr, 5000));
        ASSERT_TRUE(IsPacket(reply, 4, block));
        const uint64_t bytes = std::min<uint64_t>(block * 512u, content.size());
        const ETransferState state =
            block == lastBlock ? ETransferState::Done : ETransferState::Receiving;
        ASSERT_TRUE(ReadSettled(place, bytes, state, &snapshot));
        ASSERT_EQ(snapshot.m_generation, generation);
        EXPECT_TRUE(snapshot.m_bHeld);
        EXPECT_EQ(snapshot.m_bytesDone, bytes);
        EXPECT_EQ(snapshot.m_state, state);
        ExpectTransferOf(snapshot, device.Port(), "new.cfg", ETransferDirection::FromDevice,
                         content.size());
    }
    EXPECT_EQ(m_dir.ReadFile("new.cfg"), content);
}

}  // namespace
