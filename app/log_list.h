// The rows of the log view and the list operations that the activity log asks
// of them, carried out on the user-interface thread.
#pragma once

#include <QObject>

#include "log/log_view.h"

class QAbstractItemView;
class QAbstractItemModel;
class QString;

// Owns the one-column model shown by a list widget of the log view and
// implements ILogView for the activity log.
//
// Created on the user-interface thread, which owns it. Its ILogView operations
// are safe to call from any thread: a request from another thread is queued to
// the user-interface thread, which carries it out in its event loop (or a modal
// dialog's) while the caller waits. The user-interface thread itself never
// waits for a caller.
//
// The screen catches up with the rows at most every kRefreshMs: new rows are
// published to the widget, scrolled to and repainted together by a timer,
// while CountRows and ReadRow answer from the rows themselves at once.
//
// The object must outlive the widget it serves: the view calls Detach() from
// its destroy handler and never deletes the CLogList, so a logging thread that
// still holds the pointer finds a detached list, never freed memory.
class CLogList : public QObject, public ILogView {
    Q_OBJECT
  public:
    // Longest time, in milliseconds, between a change of the rows and its
    // showing on the screen (when the event loop is free).
    static constexpr int kRefreshMs = 16;

    // Sets the model on `view`. `view` must live on the user-interface thread.
    explicit CLogList(QAbstractItemView* view);
    ~CLogList() override;

    // The heading of the one column. User-interface thread only.
    void SetHeading(const QString& heading);

    // Whether the list follows new rows to the end (the default) or stays
    // where the user scrolled. User-interface thread only.
    void SetFollowNewest(bool follow);

    // From now on no operation touches the widget or the model: the list
    // reports no rows and refuses inserts, requests still waiting are answered
    // as refused, and callers from other threads no longer wait for the
    // user-interface thread. User-interface thread only.
    void Detach();

    QAbstractItemModel* Model() const;

    // ILogView; any thread.
    int CountRows() override;
    int InsertRow(int index, const char* text) override;
    int ReadRow(int index, char* buf, int capacity) override;
    void DeleteAllRows() override;
    void ScrollToEnd() override;
    void Repaint() override;
    int HandOutRows(ILogRowSink* sink) override;
    int AppendRow(const char* text, int overflowAbove, ILogRowSink* spill) override;

  private:
    struct Impl;

    // Runs work() on the user-interface thread, waiting for it when called from
    // another thread. Returns false, without running it, once detached.
    template <typename Work>
    bool RunOnOwnerThread(Work& work);
    // Carries out every queued request. User-interface thread only.
    void RunRequests();
    // Shows the rows not yet shown, then scrolls and repaints as asked.
    // User-interface thread only.
    void Refresh();

    Impl* m_impl;
};
