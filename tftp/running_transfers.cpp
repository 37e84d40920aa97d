/*
 * Keeps three counts under one mutex: running transfers against a capacity, transfers per
 * requester key, and upload places against their own capacity. A transfer enters with TryAdd. It
 * leaves either in one step with Remove, or with ReleaseRequester and later EndTransfer, so that
 * its requester may ask again before the thread is finished.
 */
#include "tftp/running_transfers.h"

// Never destroyed: transfer threads are not waited for, and one may still
// count itself out while the process runs its static destructors.
CRunningTransfers& g_runningTransfers = *new CRunningTransfers;

void CRunningTransfers::SetCapacity(int capacity) {
    std::lock_guard<std::mutex> lock(m_lock);
    // A capacity below the current count stops only new transfers; running ones are left as they
    // are.
    m_capacity = capacity;
}

bool CRunningTransfers::TryAdd(const CRequesterKey& requester) {
    std::lock_guard<std::mutex> lock(m_lock);
    // m_count falls only in EndTransfer or Remove, so released transfers still take up capacity. A
    // requester added twice just counts 2 in its entry.
    if (m_count >= m_capacity) {
        return false;
    }
    ++m_byRequester[requester];
    ++m_count;
    return true;
}

void CRunningTransfers::ReleaseRequester(const CRequesterKey& requester) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_byRequester.find(requester);
    // An unknown requester is ignored; an entry goes once its count reaches zero.
    if (found != m_byRequester.end() && --found->second == 0) {
        m_byRequester.erase(found);
    }
}

void CRunningTransfers::EndTransfer() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Never goes below zero, even without a matching TryAdd.
    if (m_count > 0) {
        --m_count;
    }
}

void CRunningTransfers::Remove(const CRequesterKey& requester) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_byRequester.find(requester);
    // A requester already released is not found here, so m_count stays and such a transfer is not
    // counted out.
    if (found == m_byRequester.end()) {
        return;
    }
    if (--found->second == 0) {
        m_byRequester.erase(found);
    }
    --m_count;
}

bool CRunningTransfers::Has(const CRequesterKey& requester) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_byRequester.count(requester) != 0;
}

int CRunningTransfers::Count() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_count;
}

void CRunningTransfers::SetUploadCapacity(int capacity) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_uploadCapacity = capacity;
}

bool CRunningTransfers::TakeUploadPlace() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_uploads >= m_uploadCapacity) {
        return false;
    }
    ++m_uploads;
    return true;
}

void CRunningTransfers::ReturnUploadPlace() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_uploads > 0) {
        --m_uploads;
    }
}
