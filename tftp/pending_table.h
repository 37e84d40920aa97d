// The bookkeeping of read transfers whose requester has not yet acknowledged
// anything: which requesters they are for, in what order they came, and which
// one gives its place up when a newer request needs it.
#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

// A requester: its IPv4 address and UDP port, both in network order.
inline uint64_t RequesterKey(uint32_t address, uint16_t port) {
    return (static_cast<uint64_t>(address) << 16) | port;
}

enum class EPendingAdmission {
    Admitted,   // a place was free
    Evicting,   // a place is to be given up first: the one ToEvict names
    Duplicate,  // this requester already has a place
    OverShare,  // its address holds its whole share, every place too young to give way
    Full,       // every place is held by a request too young to give way
};

// Places for transfers that wait for their requester's first acknowledgement.
// A requester that answers within a round trip holds its place for as long as
// it needs; one that never answers (a forged source, a flood) holds it only
// until newer requests need it. That goes for an address's share as well: a
// request from an address that holds its whole share takes the place of that
// address's oldest one once it is old enough, so requests forged from a
// device's address cannot keep the device itself out. Owned and used by one
// thread (the listener).
class CPendingTable {
  public:
    using CClock = std::chrono::steady_clock;

    // `places` in all, at most `perAddress` of them for one IPv4 address; a
    // place is given up to a newer request only once it is `minAge` old.
    CPendingTable(int places, int perAddress, CClock::duration minAge);

    // Whether a request from `requester` (an address of `address`) may have
    // a place now. Evicting: the place ToEvict(address) names must be given
    // up (Remove) before Add. Changes nothing.
    EPendingAdmission Admit(uint64_t requester, uint32_t address, CClock::time_point now) const;
    // The place to give up when Admit said Evicting: the oldest of `address`
    // when it holds its whole share, else the oldest of all.
    int ToEvict(uint32_t address) const;
    // Takes a free place for `requester` and returns it (0 or more). Only
    // after Admit said Admitted, or Evicting and ToEvict's place was removed.
    int Add(uint64_t requester, uint32_t address, CClock::time_point now);
    // Gives place `place` back.
    void Remove(int place);

    // The place of `requester`, or -1.
    int Find(uint64_t requester) const;
    // The place held longest, or -1 when none is held.
    int Oldest() const { return m_oldest; }
    // Every place held, oldest first.
    std::vector<int> Held() const;
    int Count() const { return m_count; }
    int Places() const { return static_cast<int>(m_places.size()); }

  private:
    // Places in order of arrival: all of them, or those of one address.
    struct CLinks {
        int m_newer = -1;  // the next place, or -1
        int m_older = -1;  // the previous one, or -1
    };
    struct CPlace {
        bool m_bHeld = false;
        uint64_t m_requester = 0;
        uint32_t m_address = 0;
        CClock::time_point m_since;
        CLinks m_all;
        CLinks m_sameAddress;
    };
    // The places one address holds.
    struct CShare {
        int m_count = 0;
        int m_oldest = -1;
        int m_newest = -1;
    };

    bool OldEnough(int place, CClock::time_point now) const {
        return now - m_places[static_cast<std::size_t>(place)].m_since >= m_minAge;
    }

    std::vector<CPlace> m_places;
    std::vector<int> m_free;  // places not held, used from the back
    std::unordered_map<uint64_t, int> m_byRequester;
    std::unordered_map<uint32_t, CShare> m_shares;
    int m_perAddress;
    CClock::duration m_minAge;
    int m_count = 0;
    int m_oldest = -1;
    int m_newest = -1;
};
