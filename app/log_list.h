// The log view's list: shows the rows of the activity log's store, and lets
// the user clear them.
#pragma once

#include <string>

#include "app/framework/afx.h"
#include "log/log_store.h"

// Makes a list window of the back end the log view's list: one column under
// a heading, one row per line of the store. The list holds no rows: it reads
// the texts it paints from the store, by line number, so ten rows on screen
// cost ten look-ups whatever the store holds.
//
// Logging threads never wait for it: a change of the store posts one wake-up
// at most until the next look, and the list looks at the store at most every
// kRefreshMs, publishing what is new (or, when the rows it showed have left
// the store, everything) to the widget in one batch.
//
// Created, used and destroyed on the user-interface thread.
class CLogList : public ILogStoreWatcher {
  public:
    // Longest time, in milliseconds, between a change of the rows and its
    // showing on the screen (when the event loop is free).
    static constexpr int kRefreshMs = 16;

    // Shows `store`, which must outlive this object, in `list` (a list
    // window of the back end) and watches it.
    CLogList(WindowHandle list, CLogStore* store);
    virtual ~CLogList();

    CLogList(const CLogList&) = delete;
    CLogList& operator=(const CLogList&) = delete;

    // The heading of the one column.
    void SetHeading(const std::string& heading);

    // Whether the list follows new rows to the end (the default) or stays
    // where the user scrolled.
    void SetFollowNewest(bool follow);

    // Shows the newest row now.
    void ScrollToEnd();

    // Drops every row, held and shown: cleared rows never reach the file.
    // When `cleared` is given, they are appended to it.
    void ClearRows(CLogRows* cleared = nullptr);

    // Brings the widget up to date with the store now.
    void Refresh();

    // Stops watching the store; the widget keeps what it shows.
    void Detach();

    CLogStore* Store() const;

    // ILogStoreWatcher; any thread, under the store's lock.
    void OnLogStoreChanged() override;

    // The back end's part.
    struct Impl;
    Impl& Parts() const { return *m_impl; }

  private:
    Impl* m_impl;
};
