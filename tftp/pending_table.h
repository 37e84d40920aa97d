// The bookkeeping of read transfers whose requester has not yet acknowledged
// anything: which requesters they are for, in what order they came, and which
// one gives its place up when a newer request needs it.
#pragma once

#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/net_address.h"

// A requester: its address (IPv4 or IPv6) and UDP port, compared whole.
using CRequesterKey = CPeerKey;
// An IPv4 requester: its address and UDP port, both in network order.
inline CRequesterKey RequesterKey(uint32_t address, uint16_t port) {
    return PeerKeyOf(address, port);
}
inline CRequesterKey RequesterKey(const sockaddr_storage& address) {
    return PeerKeyOf(address);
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
// device's address cannot keep the device itself out. IPv6 requesters are
// held to a second share beside their address's: their /64 prefix's, since
// whoever has one /64 has 2^64 addresses to send from. Owned and used by one
// thread (the listener).
class CPendingTable {
  public:
    using CClock = std::chrono::steady_clock;

    // `places` in all, at most `perAddress` of them for one address and
    // `perPrefix` for one IPv6 /64 (-1: half the places, at least
    // `perAddress`); a place is given up to a newer request only once it is
    // `minAge` old.
    CPendingTable(int places, int perAddress, CClock::duration minAge, int perPrefix = -1);

    // Whether a request from `requester` may have a place now. Evicting:
    // the place ToEvict(requester) names must be given up (Remove) before
    // Add. Changes nothing.
    EPendingAdmission Admit(const CRequesterKey& requester, CClock::time_point now) const;
    // The place to give up when Admit said Evicting: the oldest of the
    // requester's address when it holds its whole share, else the oldest of
    // its /64 when that holds its whole share, else the oldest of all.
    int ToEvict(const CRequesterKey& requester) const;
    // Takes a free place for `requester` and returns it (0 or more). Only
    // after Admit said Admitted, or Evicting and ToEvict's place was removed.
    int Add(const CRequesterKey& requester, CClock::time_point now);
    // Gives place `place` back.
    void Remove(int place);

    // The place of `requester`, or -1.
    int Find(const CRequesterKey& requester) const;
    int PerAddress() const { return m_perAddress; }
    int PerPrefix() const { return m_perPrefix; }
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
        CRequesterKey m_requester;
        CClock::time_point m_since;
        CLinks m_all;
        CLinks m_sameAddress;
        CLinks m_samePrefix;  // IPv6 only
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
    // The share of a full one: the oldest of it when old enough to give way.
    EPendingAdmission AdmitOverShare(const CShare& share, CClock::time_point now) const {
        return OldEnough(share.m_oldest, now) ? EPendingAdmission::Evicting
                                              : EPendingAdmission::OverShare;
    }
    // The key of an IPv6 requester's /64: a link-local one's on its own link.
    static CPeerKey PrefixOf(const CRequesterKey& requester) {
        return {requester.m_high, 0, 0, requester.m_family, requester.m_scope};
    }

    std::unordered_map<CRequesterKey, int, CPeerKeyHash> m_byRequester;
    std::unordered_map<CPeerKey, CShare, CPeerKeyHash> m_shares;    // by address
    std::unordered_map<CPeerKey, CShare, CPeerKeyHash> m_prefixes;  // by IPv6 /64
    int m_perAddress;
    int m_perPrefix;
    CClock::duration m_minAge;
    int m_count = 0;
    int m_oldest = -1;
    int m_newest = -1;
};
