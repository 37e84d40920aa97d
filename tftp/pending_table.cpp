/*
 * Threads each place by index onto up to three doubly linked lists in arrival order: every held
 * place, one address's places, and for IPv6 one /64's places. Free places sit on a stack, and a
 * hash map finds a requester's place. Callers ask Admit, remove ToEvict's place on Evicting, then
 * Add.
 */
#include "tftp/pending_table.h"

#include <algorithm>

namespace {

// Appends `index` to the list whose ends are `oldest` and `newest`, through
// the links `member` picks from each place.
template <typename Places, typename Member>
void Append(Places& places, Member member, int index, int* oldest, int* newest) {
    // Appends at the newest end. With list 3↔5, appending 7 sets 7's older link to 5, 5's newer
    // link to 7, and newest to 7. On an empty list, 7 becomes oldest as well.
    auto& links = places[static_cast<std::size_t>(index)].*member;
    links.m_older = *newest;
    links.m_newer = -1;
    if (*newest >= 0) {
        (places[static_cast<std::size_t>(*newest)].*member).m_newer = index;
    } else {
        *oldest = index;
    }
    *newest = index;
}

// Splices `index` out by joining its neighbours and moving the list's ends when it was one of
// them. Its own links are left stale until the next Append overwrites them.
template <typename Places, typename Member>
void Unlink(Places& places, Member member, int index, int* oldest, int* newest) {
    auto& links = places[static_cast<std::size_t>(index)].*member;
    if (links.m_older >= 0) {
        (places[static_cast<std::size_t>(links.m_older)].*member).m_newer = links.m_newer;
    } else {
        *oldest = links.m_newer;
    }
    if (links.m_newer >= 0) {
        (places[static_cast<std::size_t>(links.m_newer)].*member).m_older = links.m_older;
    } else {
        *newest = links.m_older;
    }
}

}  // namespace

// The /64 share defaults to half the places but is never below the address share: 64 places with 4
// per address give 32 per /64.
CPendingTable::CPendingTable(int places, int perAddress, CClock::duration minAge, int perPrefix)
    : m_places(static_cast<std::size_t>(places)),
      m_perAddress(perAddress),
      m_perPrefix(perPrefix >= 0 ? perPrefix : std::max(perAddress, places / 2)),
      m_minAge(minAge) {
    m_free.reserve(m_places.size());
    // Pushed in descending order so that back() is place 0 and Add hands out the lowest places
    // first.
    for (int place = places - 1; place >= 0; --place) {
        m_free.push_back(place);
    }
    m_byRequester.reserve(m_places.size());
}

EPendingAdmission CPendingTable::Admit(const CRequesterKey& requester,
                                       CClock::time_point now) const {
    if (m_byRequester.count(requester) != 0) {
        return EPendingAdmission::Duplicate;
    }
    // The address share is checked before the free list, so an address at its share is held to it
    // even while places are free.
    auto share = m_shares.find(requester.Address());
    if (share != m_shares.end() && share->second.m_count >= m_perAddress) {
        // The address's own oldest request gives way, as the oldest of all
        // does when the table is full.
        return AdmitOverShare(share->second, now);
    }
    if (requester.IsIpv6()) {
        auto prefix = m_prefixes.find(PrefixOf(requester));
        if (prefix != m_prefixes.end() && prefix->second.m_count >= m_perPrefix) {
            return AdmitOverShare(prefix->second, now);
        }
    }
    if (!m_free.empty()) {
        return EPendingAdmission::Admitted;
    }
    // Only the oldest of all may give way. Here m_oldest is -1 only when the table has no places
    // at all, and that case answers Full.
    if (m_oldest < 0 || !OldEnough(m_oldest, now)) {
        return EPendingAdmission::Full;
    }
    return EPendingAdmission::Evicting;
}

// Repeats Admit's order of checks, so the place named belongs to the same share whose limit Admit
// found reached.
int CPendingTable::ToEvict(const CRequesterKey& requester) const {
    auto share = m_shares.find(requester.Address());
    if (share != m_shares.end() && share->second.m_count >= m_perAddress) {
        return share->second.m_oldest;
    }
    if (requester.IsIpv6()) {
        auto prefix = m_prefixes.find(PrefixOf(requester));
        if (prefix != m_prefixes.end() && prefix->second.m_count >= m_perPrefix) {
            return prefix->second.m_oldest;
        }
    }
    return m_oldest;
}

int CPendingTable::Add(const CRequesterKey& requester, CClock::time_point now) {
    int index = m_free.back();
    m_free.pop_back();
    CPlace& place = m_places[static_cast<std::size_t>(index)];
    place.m_bHeld = true;
    place.m_requester = requester;
    place.m_since = now;
    Append(m_places, &CPlace::m_all, index, &m_oldest, &m_newest);
    // operator[] creates an empty share (count 0, no ends) for an address's first place.
    CShare& share = m_shares[requester.Address()];
    Append(m_places, &CPlace::m_sameAddress, index, &share.m_oldest, &share.m_newest);
    ++share.m_count;
    if (requester.IsIpv6()) {
        CShare& prefix = m_prefixes[PrefixOf(requester)];
        Append(m_places, &CPlace::m_samePrefix, index, &prefix.m_oldest, &prefix.m_newest);
        ++prefix.m_count;
    }
    m_byRequester.emplace(requester, index);
    ++m_count;
    return index;
}

void CPendingTable::Remove(int index) {
    CPlace& place = m_places[static_cast<std::size_t>(index)];
    // Removing a place that is not held does nothing, so a second Remove of the same place changes
    // nothing.
    if (!place.m_bHeld) {
        return;
    }
    Unlink(m_places, &CPlace::m_all, index, &m_oldest, &m_newest);
    auto share = m_shares.find(place.m_requester.Address());
    if (share != m_shares.end()) {
        Unlink(m_places, &CPlace::m_sameAddress, index, &share->second.m_oldest,
               &share->second.m_newest);
        // A share that drops to zero is erased, so m_shares holds only addresses that have places.
        if (--share->second.m_count == 0) {
            m_shares.erase(share);
        }
    }
    if (place.m_requester.IsIpv6()) {
        auto prefix = m_prefixes.find(PrefixOf(place.m_requester));
        if (prefix != m_prefixes.end()) {
            Unlink(m_places, &CPlace::m_samePrefix, index, &prefix->second.m_oldest,
                   &prefix->second.m_newest);
            if (--prefix->second.m_count == 0) {
                m_prefixes.erase(prefix);
            }
        }
    }
    m_byRequester.erase(place.m_requester);
    place.m_bHeld = false;
    m_free.push_back(index);
    --m_count;
}

int CPendingTable::Find(const CRequesterKey& requester) const {
    auto found = m_byRequester.find(requester);
    return found == m_byRequester.end() ? -1 : found->second;
}

std::vector<int> CPendingTable::Held() const {
    std::vector<int> held;
    held.reserve(static_cast<std::size_t>(m_count));
    // Walks the all-places list from the oldest along m_newer, which gives arrival order.
    for (int index = m_oldest; index >= 0;
         index = m_places[static_cast<std::size_t>(index)].m_all.m_newer) {
        held.push_back(index);
    }
    return held;
}
