// The log view's list: shows the rows of the activity log's store, and lets
// the user clear them.
#pragma once

#include <QObject>

#include "log/log_store.h"

class QAbstractItemView;
class QAbstractItemModel;
class QString;

// Owns the one-column model that a list widget of the log view shows. The
// model holds no rows: it reads the texts the widget paints from the store,
// by line number, so ten rows on screen cost ten look-ups whatever the store
// holds.
//
// Logging threads never wait for it: a change of the store posts one wake-up
// at most until the next look, and the list looks at the store at most every
// kRefreshMs, publishing what is new (or, when the rows it showed have left
// the store, everything) to the widget in one batch.
//
// Created, used and destroyed on the user-interface thread.
class CLogList : public QObject, public ILogStoreWatcher {
    Q_OBJECT
  public:
    // Longest time, in milliseconds, between a change of the rows and its
    // showing on the screen (when the event loop is free).
    static constexpr int kRefreshMs = 16;

    // Sets the model on `view` and watches `store`, which must outlive this
    // object. `view` must live on the user-interface thread.
    CLogList(QAbstractItemView* view, CLogStore* store);
    ~CLogList() override;

    // The heading of the one column.
    void SetHeading(const QString& heading);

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

    QAbstractItemModel* Model() const;
    CLogStore* Store() const;

    // ILogStoreWatcher; any thread, under the store's lock.
    void OnLogStoreChanged() override;

  private:
    struct Impl;
    Impl* m_impl;
};
