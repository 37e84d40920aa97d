// The activity log's rows: the lines not yet written to the log file, kept by
// the log itself. Logging threads append to it and go on; a window shows it by
// looking at it when it likes, and never makes a logging thread wait.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "log/log_rows.h"

// Told that the store has changed since the last look.
class ILogStoreWatcher {
  public:
    // Called under the store's lock, by the thread that changed the store, at
    // most once between two calls of CLogStore::Look. Must return at once
    // (post a wake-up to the window's thread, never wait for it) and must not
    // call the store.
    virtual void OnLogStoreChanged() = 0;

  protected:
    ~ILogStoreWatcher() = default;
};

// What the store holds at one moment. Every line ever appended has a number
// of its own, counted from 0: the rows held are the lines numbered
// m_firstRow to m_firstRow + m_count - 1. Rows leave the store only all at
// once (written to the file, cleared, or taken at detach), and m_firstRow then
// moves past them, so a look whose m_firstRow differs from the last one's
// means that the rows seen before are gone.
struct CLogStoreLook {
    uint64_t m_firstRow = 0;
    int m_count = 0;
};

enum class LogAppend {
    kAppended,     // the line is the newest row
    kSpillNeeded,  // nothing done: the rows held must go to the file first
    kSpilled,      // the rows held went into the caller's batch, then the line was appended
    kDetached,     // nothing done: the store takes no more rows
};

// Every operation is safe to call from any thread. Its one lock is held only
// for a few copies at a time: never while a thread waits for anything else,
// the log file included.
class CLogStore {
  public:
    CLogStore();
    CLogStore(const CLogStore&) = delete;
    CLogStore& operator=(const CLogStore&) = delete;

    // Appends `text` as the newest row. When the store already holds more
    // than `overflowAbove` rows, they must go first: with `spilled` null
    // nothing is done (kSpillNeeded); otherwise they are moved into *spilled,
    // which must be empty and whose buffers the store keeps in exchange, and
    // the line is appended (kSpilled).
    LogAppend Append(std::string_view text, int overflowAbove, CLogRows* spilled);

    // What the store holds now. A watcher is told of the next change again.
    CLogStoreLook Look();

    // Copies the text of line `number` into buf (capacity bytes, cut to
    // capacity-1 characters and terminated); returns the characters copied.
    // A line the store no longer holds (or does not hold yet) gives 0 and "".
    int ReadRow(uint64_t number, char* buf, int capacity);
    // The text of line `number`; "" when the store does not hold it.
    std::string RowText(uint64_t number);

    // A copy of every row held, oldest first, appended to *rows.
    void CopyRows(CLogRows* rows);

    // Drops every row held: they never reach the file. When `cleared` is
    // given, they are appended to it.
    void Clear(CLogRows* cleared = nullptr);

    // From now on the store takes no rows and tells no watcher. The rows held
    // are moved into *rows (appended), in the same step.
    void Detach(CLogRows* rows);
    bool IsDetached();

    // Who is told of changes; null for nobody. The watcher must stay valid
    // until it is replaced or the store is detached.
    void SetWatcher(ILogStoreWatcher* watcher);

  private:
    // Tells the watcher once per look. Caller holds m_mutex.
    void WakeWatcher();

    std::mutex m_mutex;
    CLogRows m_rows;
    uint64_t m_firstRow = 0;
    bool m_bDetached = false;
    ILogStoreWatcher* m_pWatcher = nullptr;
    bool m_bWatcherTold = false;
};
