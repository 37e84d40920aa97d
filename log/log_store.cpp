/*
 * Holds the log lines not yet written behind one mutex, and numbers each line for good: the held
 * rows are m_firstRow onward. Append adds a row or, past the limit, swaps every held row into the
 * caller's batch. Clear and Detach empty the store and move m_firstRow past what left. Look
 * reports the numbers and re-arms the watcher, which WakeWatcher tells once per look.
 */
#include "log/log_store.h"

#include <algorithm>
#include <cstring>

namespace {

// Room for a full batch of typical lines from the start, so that the first
// batches grow no buffer.
constexpr int kExpectedRows = 2049;
// 2049 × 128 = 262,272 characters reserved up front.
constexpr std::size_t kExpectedCharacters = kExpectedRows * 128;

void AppendAll(const CLogRows& from, CLogRows* to) {
    for (int index = 0; index < from.Count(); ++index) {
        to->Append(from.Row(index));
    }
}

}  // namespace

CLogStore::CLogStore() {
    m_rows.Reserve(kExpectedRows, kExpectedCharacters);
}

LogAppend CLogStore::Append(std::string_view text, int overflowAbove, CLogRows* spilled) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bDetached) {
        return LogAppend::kDetached;
    }
    LogAppend result = LogAppend::kAppended;
    // With overflowAbove 2048, a call that finds 2048 rows still appends and makes 2049. The next
    // call finds 2049 > 2048 and spills all of them, so each batch holds 2049 rows.
    if (m_rows.Count() > overflowAbove) {
        if (!spilled) {
            return LogAppend::kSpillNeeded;
        }
        // After the swap the store keeps the caller's emptied buffers, capacity included. Numbers
        // shown before now fall below m_firstRow and read as gone.
        spilled->Clear();
        spilled->Swap(m_rows);
        m_firstRow += static_cast<uint64_t>(spilled->Count());
        result = LogAppend::kSpilled;
    }
    m_rows.Append(text);
    WakeWatcher();
    return result;
}

CLogStoreLook CLogStore::Look() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bWatcherTold = false;
    return {m_firstRow, m_rows.Count()};
}

int CLogStore::ReadRow(uint64_t number, char* buf, int capacity) {
    if (capacity <= 0) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    buf[0] = '\0';
    // The subtraction runs only after number >= m_firstRow is known, so the unsigned difference
    // never wraps.
    if (number < m_firstRow || number - m_firstRow >= static_cast<uint64_t>(m_rows.Count())) {
        return 0;
    }
    std::string_view row = m_rows.Row(static_cast<int>(number - m_firstRow));
    const std::size_t copied = std::min(row.size(), static_cast<std::size_t>(capacity - 1));
    std::memcpy(buf, row.data(), copied);
    buf[copied] = '\0';
    return static_cast<int>(copied);
}

std::string CLogStore::RowText(uint64_t number) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (number < m_firstRow || number - m_firstRow >= static_cast<uint64_t>(m_rows.Count())) {
        return {};
    }
    return std::string(m_rows.Row(static_cast<int>(number - m_firstRow)));
}

void CLogStore::CopyRows(CLogRows* rows) {
    std::lock_guard<std::mutex> lock(m_mutex);
    AppendAll(m_rows, rows);
}

void CLogStore::Clear(CLogRows* cleared) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Clearing an empty store moves no number and wakes no watcher.
    if (m_rows.Empty()) {
        return;
    }
    if (cleared) {
        AppendAll(m_rows, cleared);
    }
    m_firstRow += static_cast<uint64_t>(m_rows.Count());
    m_rows.Clear();
    WakeWatcher();
}

void CLogStore::Detach(CLogRows* rows) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bDetached = true;
    // Detach calls no WakeWatcher and forgets the watcher, so nobody is told anything afterwards.
    m_pWatcher = nullptr;
    AppendAll(m_rows, rows);
    m_firstRow += static_cast<uint64_t>(m_rows.Count());
    m_rows.Clear();
}

bool CLogStore::IsDetached() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bDetached;
}

void CLogStore::SetWatcher(ILogStoreWatcher* watcher) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A watcher set after Detach is ignored, which keeps Detach's promise that nobody is told.
    if (m_bDetached) {
        return;
    }
    m_pWatcher = watcher;
    m_bWatcherTold = false;
}

void CLogStore::WakeWatcher() {
    // m_bWatcherTold stays true until Look resets it, so a burst of appends between two looks
    // costs one notification.
    if (m_pWatcher && !m_bWatcherTold) {
        m_bWatcherTold = true;
        m_pWatcher->OnLogStoreChanged();
    }
}
