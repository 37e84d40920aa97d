#include "tftp/transfer_slots.h"

#include <sys/socket.h>

// Never destroyed: transfer threads are not waited for, and one may still
// give its place back while the process runs its static destructors.
CTransferSlots& g_transferSlots = *new CTransferSlots;

CTransferSlots::CTransferSlots(int places, int maxEnding, int perRequester)
    : m_pTickets(std::make_unique<CTransferTicket[]>(static_cast<std::size_t>(places + maxEnding))),
      m_ticketCount(places + maxEnding),
      m_places(places),
      m_perRequester(perRequester) {}

EAdmission CTransferSlots::Admit(uint32_t requester, bool bMayDisplace, CTransferTicket** ticket) {
    *ticket = nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    CTransferTicket* unused = nullptr;
    CTransferTicket* oldestUnanswered = nullptr;
    int heldByRequester = 0;
    for (int i = 0; i < m_ticketCount; ++i) {
        CTransferTicket& candidate = m_pTickets[i];
        if (!candidate.m_bUsed) {
            if (!unused) {
                unused = &candidate;
            }
            continue;
        }
        if (!candidate.m_bHolding) {
            continue;
        }
        heldByRequester += candidate.m_requester == requester;
        if (!candidate.m_bAcknowledged &&
            (!oldestUnanswered || candidate.m_admitted < oldestUnanswered->m_admitted)) {
            oldestUnanswered = &candidate;
        }
    }
    // A requester over its share is refused outright: letting it displace
    // even its own transfers would let a flood churn through places (and log
    // lines) as fast as it sends.
    if (heldByRequester >= m_perRequester) {
        return EAdmission::Refused;
    }
    // Every place held and as many transfers still ending as allowed: there
    // is no ticket left.
    if (!unused) {
        return EAdmission::Refused;
    }
    EAdmission admission = EAdmission::Admitted;
    if (m_holding >= m_places) {
        if (!bMayDisplace || !oldestUnanswered) {
            return EAdmission::Refused;
        }
        oldestUnanswered->m_bHolding = false;
        oldestUnanswered->m_bCutShort.store(true, std::memory_order_release);
        if (oldestUnanswered->m_sock >= 0) {
            // Wakes the transfer from its wait for the requester; it answers
            // "busy" and ends. The socket stays open until it detaches.
            shutdown(oldestUnanswered->m_sock, SHUT_RD);
        }
        --m_holding;
        ++m_ending;
        admission = EAdmission::Displaced;
    }
    unused->m_bUsed = true;
    unused->m_bHolding = true;
    unused->m_bAcknowledged = false;
    unused->m_sock = -1;
    unused->m_requester = requester;
    unused->m_admitted = ++m_admissions;
    unused->m_bCutShort.store(false, std::memory_order_relaxed);
    ++m_holding;
    *ticket = unused;
    return admission;
}

void CTransferSlots::Attach(CTransferTicket* ticket, int sock) {
    if (!ticket) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    ticket->m_sock = sock;
    if (ticket->m_bCutShort.load(std::memory_order_relaxed)) {
        shutdown(sock, SHUT_RD);
    }
}

void CTransferSlots::Detach(CTransferTicket* ticket) {
    if (!ticket) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    ticket->m_sock = -1;
}

void CTransferSlots::MarkAcknowledged(CTransferTicket* ticket) {
    if (!ticket) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    ticket->m_bAcknowledged = true;
}

void CTransferSlots::Release(CTransferTicket* ticket) {
    if (!ticket) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    if (ticket->m_bHolding) {
        --m_holding;
    } else {
        --m_ending;
    }
    ticket->m_bHolding = false;
    ticket->m_bUsed = false;
    ticket->m_sock = -1;
}

int CTransferSlots::Holding() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_holding;
}

int CTransferSlots::Ending() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ending;
}
