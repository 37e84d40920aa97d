#include "tftp/pending_table.h"

CPendingTable::CPendingTable(int places, int perAddress, CClock::duration minAge)
    : m_places(static_cast<std::size_t>(places)), m_perAddress(perAddress), m_minAge(minAge) {
    m_free.reserve(m_places.size());
    for (int place = places - 1; place >= 0; --place) {
        m_free.push_back(place);
    }
    m_byRequester.reserve(m_places.size());
}

EPendingAdmission CPendingTable::Admit(uint64_t requester, uint32_t address,
                                       CClock::time_point now) const {
    if (m_byRequester.count(requester) != 0) {
        return EPendingAdmission::Duplicate;
    }
    auto held = m_perAddressCount.find(address);
    if (held != m_perAddressCount.end() && held->second >= m_perAddress) {
        return EPendingAdmission::OverShare;
    }
    if (!m_free.empty()) {
        return EPendingAdmission::Admitted;
    }
    if (m_oldest < 0 || now - m_places[static_cast<std::size_t>(m_oldest)].m_since < m_minAge) {
        return EPendingAdmission::Full;
    }
    return EPendingAdmission::Evicting;
}

int CPendingTable::Add(uint64_t requester, uint32_t address, CClock::time_point now) {
    int index = m_free.back();
    m_free.pop_back();
    CPlace& place = m_places[static_cast<std::size_t>(index)];
    place = {true, requester, address, now, -1, m_newest};
    if (m_newest >= 0) {
        m_places[static_cast<std::size_t>(m_newest)].m_newer = index;
    } else {
        m_oldest = index;
    }
    m_newest = index;
    m_byRequester.emplace(requester, index);
    ++m_perAddressCount[address];
    ++m_count;
    return index;
}

void CPendingTable::Remove(int index) {
    CPlace& place = m_places[static_cast<std::size_t>(index)];
    if (!place.m_bHeld) {
        return;
    }
    if (place.m_older >= 0) {
        m_places[static_cast<std::size_t>(place.m_older)].m_newer = place.m_newer;
    } else {
        m_oldest = place.m_newer;
    }
    if (place.m_newer >= 0) {
        m_places[static_cast<std::size_t>(place.m_newer)].m_older = place.m_older;
    } else {
        m_newest = place.m_older;
    }
    m_byRequester.erase(place.m_requester);
    auto held = m_perAddressCount.find(place.m_address);
    if (held != m_perAddressCount.end() && --held->second == 0) {
        m_perAddressCount.erase(held);
    }
    place.m_bHeld = false;
    m_free.push_back(index);
    --m_count;
}

int CPendingTable::Find(uint64_t requester) const {
    auto found = m_byRequester.find(requester);
    return found == m_byRequester.end() ? -1 : found->second;
}

std::vector<int> CPendingTable::Held() const {
    std::vector<int> held;
    held.reserve(static_cast<std::size_t>(m_count));
    for (int index = m_oldest; index >= 0;
         index = m_places[static_cast<std::size_t>(index)].m_newer) {
        held.push_back(index);
    }
    return held;
}
